#include "corvel_engine/mortgage_reconciliation/mortgage_planning_support.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace corvel::engine {

using namespace mortgage_fixtures;

namespace {

namespace support = mortgage_planning_support;

constexpr std::int64_t supportMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t supportMin = std::numeric_limits<std::int64_t>::min();

TEST(MortgagePlanningSupportTest, SumIsExactAndAbsentOutsideSixtyFourBits) {
    using Values = QList<std::optional<std::int64_t>>;
    EXPECT_EQ(support::sum({}), 0);
    EXPECT_EQ(support::sum({1, 2, -4}), -1);
    EXPECT_EQ(support::sum({1, std::nullopt}), std::nullopt);
    EXPECT_EQ(support::sum({supportMax, 1}), std::nullopt);
    EXPECT_EQ(support::sum({supportMin, -1}), std::nullopt);
    EXPECT_EQ(support::sum(Values{supportMin}), supportMin);
    EXPECT_EQ(support::sum({supportMax, supportMax, supportMin, supportMin, 1}), -1);
}

TEST(MortgagePlanningSupportTest, CoversOnlyWhenThePeriodsTileTheTarget) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> periods;
        const char* targetStart;
        const char* targetEnd;
        bool covered;
    };
    const Case cases[] = {
        {"no periods", {}, "2024-01-01", "2024-12-31", false},
        {"two halves in any order",
         {{"2024-07-01", "2024-12-31"}, {"2024-01-01", "2024-06-30"}},
         "2024-01-01",
         "2024-12-31",
         true},
        {"a one-day overlap",
         {{"2024-01-01", "2024-07-01"}, {"2024-07-01", "2024-12-31"}},
         "2024-01-01",
         "2024-12-31",
         false},
        {"a one-day gap",
         {{"2024-01-01", "2024-06-29"}, {"2024-07-01", "2024-12-31"}},
         "2024-01-01",
         "2024-12-31",
         false},
        {"a late start", {{"2024-01-02", "2024-12-31"}}, "2024-01-01", "2024-12-31", false},
        {"an early end", {{"2024-01-01", "2024-12-30"}}, "2024-01-01", "2024-12-31", false},
        {"reaching past both ends",
         {{"2023-12-01", "2025-01-31"}},
         "2024-01-01",
         "2024-12-31",
         true},
        {"leap February",
         {{"2024-02-01", "2024-02-28"}, {"2024-02-29", "2024-03-31"}},
         "2024-02-01",
         "2024-03-31",
         true},
        {"leap February skipped",
         {{"2024-02-01", "2024-02-28"}, {"2024-03-01", "2024-03-31"}},
         "2024-02-01",
         "2024-03-31",
         false},
        {"common February",
         {{"2023-02-01", "2023-02-28"}, {"2023-03-01", "2023-03-31"}},
         "2023-02-01",
         "2023-03-31",
         true},
        {"across a year end",
         {{"2023-07-01", "2023-12-31"}, {"2024-01-01", "2024-06-30"}},
         "2023-07-01",
         "2024-06-30",
         true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(support::covers(mortgagePeriods(testCase.periods),
                                  mortgagePeriod(testCase.targetStart, testCase.targetEnd)),
                  testCase.covered);
    }
}

TEST(MortgagePlanningSupportTest, CoverageOfAYearlyCostIsItsSpan) {
    using domain::MortgageCategoryAmount;
    const auto amount = [](const char* start, const char* end) {
        return MortgageCategoryAmount(1200, domain::MortgageCostCategory::propertyTax,
                                      mortgageDay(end), mortgageDay(start),
                                      domain::MortgageAmountEvidence::reportedCost, mortgageId(2),
                                      QStringLiteral("document"));
    };
    EXPECT_EQ(support::coverage(amount("2024-04-01", "2025-03-31")),
              mortgagePeriod("2024-04-01", "2025-03-31"));
    EXPECT_EQ(support::coverage(amount("2024-04-01", "2024-04-01")),
              mortgagePeriod("2024-04-01", "2024-04-01"));
    EXPECT_THROW(support::coverage(amount("2024-04-02", "2024-04-01")), std::invalid_argument);
}

}  // namespace

}  // namespace corvel::engine
