#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace corvel::engine {

using namespace mortgage_fixtures;

TEST(MortgageReportingKeyTest, StableKeyJoinsIdsCategoryNameAndCurrency) {
    const MortgageReportingKey key =
        mortgageKey(domain::MortgageCostCategory::interest, "USD", 1, 2);
    EXPECT_EQ(key.stableKey(),
              mortgageId(1).text() + QStringLiteral(":interest:USD:") + mortgageId(2).text());
    EXPECT_EQ(mortgageKey(domain::MortgageCostCategory::propertyTax, "EUR", 3, 4).stableKey(),
              mortgageId(3).text() + QStringLiteral(":propertyTax:EUR:") + mortgageId(4).text());
    EXPECT_EQ(key.currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(key.category(), domain::MortgageCostCategory::interest);
}

TEST(MortgageReportingKeyTest, KeysBuiltSeparatelyAreOneSetMember) {
    QSet<MortgageReportingKey> keys;
    keys.insert(mortgageKey());
    keys.insert(mortgageKey());
    keys.insert(mortgageKey(domain::MortgageCostCategory::mortgageInsurance));
    keys.insert(mortgageKey(domain::MortgageCostCategory::interest, "CAD"));
    keys.insert(mortgageKey(domain::MortgageCostCategory::interest, "USD", 1, 3));
    EXPECT_EQ(keys.size(), 4);
    EXPECT_EQ(std::hash<MortgageReportingKey>{}(mortgageKey()),
              std::hash<MortgageReportingKey>{}(mortgageKey()));
}

TEST(MortgageReportingKeyTest, KeysOrderByStableKeyText) {
    // Same property: "interest" < "mortgageInsurance" < "propertyInsurance" < "propertyTax".
    EXPECT_LT(mortgageKey(domain::MortgageCostCategory::interest),
              mortgageKey(domain::MortgageCostCategory::mortgageInsurance));
    EXPECT_LT(mortgageKey(domain::MortgageCostCategory::propertyInsurance),
              mortgageKey(domain::MortgageCostCategory::propertyTax));
    EXPECT_LT(mortgageKey(domain::MortgageCostCategory::interest, "CAD"),
              mortgageKey(domain::MortgageCostCategory::interest, "USD"));
    // The property id comes first in the text.
    EXPECT_LT(mortgageKey(domain::MortgageCostCategory::propertyTax, "USD", 1, 9),
              mortgageKey(domain::MortgageCostCategory::interest, "USD", 2, 1));
}

TEST(MortgageReportingKeyTest, CurrencyTheParserRefusesIsRefused) {
    for (const char* code : {"usd", "Usd", "US", "USDX", "", "ZZZ", " USD"}) {
        SCOPED_TRACE(code);
        try {
            mortgageKey(domain::MortgageCostCategory::interest, code);
            FAIL() << "a key was built";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "mortgage_reporting_invalid_currency");
        }
    }
}

}  // namespace corvel::engine
