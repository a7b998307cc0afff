#include "corvel_engine/mortgage_reconciliation/mortgage_period_set.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::engine {

using namespace mortgage_fixtures;

TEST(MortgagePeriodSetTest, NeighbouringDaysAndEpochDays) {
    struct Case {
        const char* date;
        const char* before;
        const char* after;
        std::int64_t epochDay;
    };
    const Case cases[] = {
        {"1970-01-01", "1969-12-31", "1970-01-02", 0},
        {"2024-02-29", "2024-02-28", "2024-03-01", 19782},
        {"2023-03-01", "2023-02-28", "2023-03-02", 19417},
        {"2000-02-29", "2000-02-28", "2000-03-01", 11016},
        {"1900-03-01", "1900-02-28", "1900-03-02", -25508},
        {"2025-12-31", "2025-12-30", "2026-01-01", 20453},
        {"0000-03-01", "0000-02-29", "0000-03-02", -719468},
        {"9999-12-30", "9999-12-29", "9999-12-31", 2932895},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const auto date = mortgageDay(c.date);
        EXPECT_EQ(mortgage_period_set::epochDay(date), c.epochDay);
        EXPECT_EQ(mortgage_period_set::fromEpochDay(c.epochDay), date);
        EXPECT_EQ(mortgage_period_set::dayBefore(date), mortgageDay(c.before));
        EXPECT_EQ(mortgage_period_set::dayAfter(date), mortgageDay(c.after));
    }
}

TEST(MortgagePeriodSetTest, MergeJoinsOverlappingAndAdjacentPeriodsInDateOrder) {
    EXPECT_TRUE(mortgage_period_set::merge({}).isEmpty());
    EXPECT_EQ(mortgage_period_set::merge(
                  mortgagePeriods({{"2025-07-01", "2025-12-31"}, {"2025-01-01", "2025-06-30"}})),
              mortgagePeriods({{"2025-01-01", "2025-12-31"}}));
    EXPECT_EQ(mortgage_period_set::merge(mortgagePeriods({{"2025-05-01", "2025-05-31"},
                                                          {"2025-01-01", "2025-03-31"},
                                                          {"2025-02-01", "2025-02-10"},
                                                          {"2025-03-15", "2025-04-29"},
                                                          {"2025-01-01", "2025-01-05"}})),
              mortgagePeriods({{"2025-01-01", "2025-04-29"}, {"2025-05-01", "2025-05-31"}}));
    // A leap day between the two keeps them apart.
    EXPECT_EQ(mortgage_period_set::merge(
                  mortgagePeriods({{"2024-03-01", "2024-03-31"}, {"2024-01-01", "2024-02-28"}})),
              mortgagePeriods({{"2024-01-01", "2024-02-28"}, {"2024-03-01", "2024-03-31"}}));
}

TEST(MortgagePeriodSetTest, GapsAreTheBaseDaysNoCoveringPeriodContains) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> base;
        std::vector<std::pair<const char*, const char*>> covering;
        std::vector<std::pair<const char*, const char*>> gaps;
    };
    const Case cases[] = {
        {"two holes in a year",
         {{"2025-01-01", "2025-12-31"}},
         {{"2025-04-01", "2025-04-30"}, {"2025-02-01", "2025-02-28"}},
         {{"2025-01-01", "2025-01-31"},
          {"2025-03-01", "2025-03-31"},
          {"2025-05-01", "2025-12-31"}}},
        {"no cover gives the merged base",
         {{"2025-03-01", "2025-03-31"}, {"2025-01-01", "2025-02-28"}},
         {},
         {{"2025-01-01", "2025-03-31"}}},
        {"empty base", {}, {{"2025-01-01", "2025-12-31"}}, {}},
        {"touching covers take nothing",
         {{"2025-02-01", "2025-02-28"}},
         {{"2025-01-01", "2025-01-31"}, {"2025-03-01", "2025-03-31"}},
         {{"2025-02-01", "2025-02-28"}}},
        {"cover past both ends",
         {{"2025-02-01", "2025-02-28"}},
         {{"2025-01-01", "2025-12-31"}},
         {}},
        {"one cover across two base periods",
         {{"2025-01-01", "2025-01-31"}, {"2025-03-01", "2025-03-31"}},
         {{"2025-01-20", "2025-03-10"}},
         {{"2025-01-01", "2025-01-19"}, {"2025-03-11", "2025-03-31"}}},
        {"single days at both edges",
         {{"2024-02-01", "2024-02-29"}},
         {{"2024-02-02", "2024-02-28"}},
         {{"2024-02-01", "2024-02-01"}, {"2024-02-29", "2024-02-29"}}},
        {"covers of the last days of the calendar",
         {{"9999-12-01", "9999-12-31"}},
         {{"9999-12-31", "9999-12-31"}, {"9999-12-01", "9999-12-01"}},
         {{"9999-12-02", "9999-12-30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mortgage_period_set::gaps(mortgagePeriods(c.base), mortgagePeriods(c.covering)),
                  mortgagePeriods(c.gaps));
    }
}

}  // namespace corvel::engine
