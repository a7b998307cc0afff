#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_amounts.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace corvel::engine {

namespace {

constexpr std::int64_t amountsMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t amountsMin = std::numeric_limits<std::int64_t>::min();
const QString amountsUsd = QStringLiteral("USD");

MortgageReportingIssue amountsOverflow() {
    return MortgageReportingIssue(MortgageReportingIssueCode::amountOverflow);
}

}  // namespace

TEST(MortgageReportingAmountsTest, SumsAreExactAndOverflowBecomesMissingWithAnIssue) {
    namespace amounts = mortgage_reporting_amounts;
    QList<MortgageReportingIssue> issues;
    EXPECT_EQ(amounts::sum({}, amountsUsd, issues), 0);
    EXPECT_EQ(amounts::sum({amountsMax, -5, 5}, amountsUsd, issues), amountsMax);
    EXPECT_EQ(amounts::sum({amountsMin, 0}, amountsUsd, issues), amountsMin);
    EXPECT_TRUE(issues.isEmpty());

    // A missing value makes the sum missing at once, even where the rest would overflow.
    EXPECT_EQ(amounts::sum({amountsMax, std::nullopt, amountsMax}, amountsUsd, issues),
              std::nullopt);
    EXPECT_EQ(amounts::difference(std::nullopt, 1, amountsUsd, issues), std::nullopt);
    EXPECT_TRUE(issues.isEmpty());

    EXPECT_EQ(amounts::sum({amountsMax, amountsMax}, amountsUsd, issues), std::nullopt);
    EXPECT_EQ(amounts::sum({amountsMin, -1}, amountsUsd, issues), std::nullopt);
    EXPECT_EQ(amounts::difference(amountsMin, 1, amountsUsd, issues), std::nullopt);
    EXPECT_EQ(amounts::difference(-1, amountsMax, amountsUsd, issues), amountsMin);
    EXPECT_EQ(issues, QList<MortgageReportingIssue>(3, amountsOverflow()));
}

TEST(MortgageReportingAmountsTest, UnparsableCurrencyIsRefusedEvenForNoValues) {
    QList<MortgageReportingIssue> issues;
    try {
        mortgage_reporting_amounts::sum({}, QStringLiteral("usd"), issues);
        FAIL() << "a sum was made";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "mortgage_reporting_invalid_currency");
    }
    EXPECT_TRUE(issues.isEmpty());
}

}  // namespace corvel::engine
