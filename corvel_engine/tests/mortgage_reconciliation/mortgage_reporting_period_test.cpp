#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_engine/tests/mortgage_reconciliation/mortgage_reporting_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::engine {

using namespace mortgage_fixtures;

TEST(MortgageReportingPeriodTest, OneDayPeriodHoldsExactlyThatDayAndInversionIsRefused) {
    const MortgageReportingPeriod day = mortgagePeriod("2024-02-29", "2024-02-29");
    EXPECT_TRUE(day.contains(mortgageDay("2024-02-29")));
    EXPECT_FALSE(day.contains(mortgageDay("2024-02-28")));
    EXPECT_FALSE(day.contains(mortgageDay("2024-03-01")));
    try {
        mortgagePeriod("2025-01-02", "2025-01-01");
        FAIL() << "an inverted period was built";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "mortgage_reporting_invalid_period");
    }
}

TEST(MortgageReportingPeriodTest, OverlapAndIntersection) {
    struct Case {
        const char* aStart;
        const char* aEnd;
        const char* bStart;
        const char* bEnd;
        const char* shared[2];  // null when the periods do not overlap
    };
    const Case cases[] = {
        // Touching periods share no day.
        {"2025-01-01", "2025-06-30", "2025-07-01", "2025-12-31", {nullptr, nullptr}},
        {"2025-01-01", "2025-03-31", "2025-03-31", "2025-05-31", {"2025-03-31", "2025-03-31"}},
        {"2025-01-01", "2025-12-31", "2025-04-01", "2025-04-30", {"2025-04-01", "2025-04-30"}},
        {"2025-02-01", "2025-02-28", "2024-01-01", "2025-02-10", {"2025-02-01", "2025-02-10"}},
    };
    for (const Case& c : cases) {
        const MortgageReportingPeriod a = mortgagePeriod(c.aStart, c.aEnd);
        const MortgageReportingPeriod b = mortgagePeriod(c.bStart, c.bEnd);
        SCOPED_TRACE(std::string(c.aStart) + " " + c.bStart);
        const bool overlapping = c.shared[0] != nullptr;
        EXPECT_EQ(a.overlaps(b), overlapping);
        EXPECT_EQ(b.overlaps(a), overlapping);
        EXPECT_EQ(a.intersection(b), b.intersection(a));
        if (overlapping) {
            EXPECT_EQ(a.intersection(b), mortgagePeriod(c.shared[0], c.shared[1]));
        } else {
            EXPECT_FALSE(a.intersection(b).has_value());
        }
    }
}

TEST(MortgageReportingPeriodTest, ContainsPeriodNeedsBothEndsInside) {
    const MortgageReportingPeriod year = mortgagePeriod("2025-01-01", "2025-12-31");
    EXPECT_TRUE(year.containsPeriod(year));
    EXPECT_TRUE(year.containsPeriod(mortgagePeriod("2025-12-31", "2025-12-31")));
    EXPECT_FALSE(year.containsPeriod(mortgagePeriod("2024-12-31", "2025-01-31")));
    EXPECT_FALSE(year.containsPeriod(mortgagePeriod("2025-12-01", "2026-01-01")));
    EXPECT_FALSE(mortgagePeriod("2025-03-01", "2025-03-31").containsPeriod(year));
}

TEST(MortgageReportingPeriodTest, EqualityAndHashFollowBothDates) {
    const MortgageReportingPeriod a = mortgagePeriod("2025-01-01", "2025-01-31");
    EXPECT_EQ(a, mortgagePeriod("2025-01-01", "2025-01-31"));
    EXPECT_EQ(qHash(a), qHash(mortgagePeriod("2025-01-01", "2025-01-31")));
    EXPECT_NE(a, mortgagePeriod("2025-01-01", "2025-01-30"));
    EXPECT_NE(a, mortgagePeriod("2025-01-02", "2025-01-31"));
}

}  // namespace corvel::engine
