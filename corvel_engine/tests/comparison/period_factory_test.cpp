#include "corvel_engine/comparison/period_factory.h"
#include "corvel_engine/comparison/comparison_period_pair_factory.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/nightly/nightly_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

using corvel::engine::fixtures::compact;

struct Expected {
    const char* start;
    const char* end;
    PeriodCompleteness completeness;
    // Metadata; absent for the fixed presets.
    bool hasMetadata = true;
    bool cutoffClamped = false;
    bool leapDayClamped = false;
    std::int64_t referenceCount = 0;
    std::int64_t resolvedCount = 0;
};

void expectPeriod(const TemporalResult<ResolvedPeriod>& result, const Expected& expected) {
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    EXPECT_EQ(result->range().start(), day(expected.start));
    EXPECT_EQ(result->range().end(), day(expected.end));
    EXPECT_EQ(result->completeness(), expected.completeness);
    ASSERT_EQ(result->equivalentElapsed().has_value(), expected.hasMetadata);
    if (!expected.hasMetadata) {
        return;
    }
    const EquivalentElapsedMetadata& metadata = *result->equivalentElapsed();
    EXPECT_EQ(metadata.cutoffClamped(), expected.cutoffClamped);
    EXPECT_EQ(metadata.leapDayClamped(), expected.leapDayClamped);
    EXPECT_EQ(metadata.referenceDateCount(), expected.referenceCount);
    EXPECT_EQ(metadata.resolvedDateCount(), expected.resolvedCount);
    EXPECT_EQ(metadata.dateCountRelation(), expected.referenceCount == expected.resolvedCount
                                                ? ElapsedDateCountRelation::equal
                                                : ElapsedDateCountRelation::unequal);
    EXPECT_EQ(metadata.resolvedCutoff(), day(expected.end));
}

ResolvedPeriod fixedRange(const char* start, const char* end) {
    return PeriodFactory::custom(day(end), PeriodCompleteness::full, day(start), day(end)).value();
}

}  // namespace

TEST(PeriodFactoryTest, ResolvesThePresetsAsWorkedOut) {
    using C = PeriodCompleteness;
    // Month to date at the end of a long month into a short one clamps the cutoff.
    expectPeriod(PeriodFactory::monthToDate(day("2024-03-31"), 2, 2024),
                 {"2024-02-01", "2024-02-29", C::full, true, true, false, 31, 29});
    expectPeriod(PeriodFactory::monthToDate(day("2024-02-29"), std::nullopt, 2023),
                 {"2023-02-01", "2023-02-28", C::full, true, true, true, 29, 28});
    expectPeriod(PeriodFactory::monthToDate(day("2024-05-31"), 4),
                 {"2024-04-01", "2024-04-30", C::full, true, true, false, 31, 30});
    expectPeriod(PeriodFactory::monthToDate(day("2024-05-10")),
                 {"2024-05-01", "2024-05-10", C::partial, true, false, false, 10, 10});
    expectPeriod(PeriodFactory::yearToDate(day("2024-02-29"), 2023),
                 {"2023-01-01", "2023-02-28", C::partial, true, true, true, 60, 59});
    expectPeriod(PeriodFactory::yearToDate(day("2023-12-31")),
                 {"2023-01-01", "2023-12-31", C::full, true, false, false, 365, 365});
    expectPeriod(
        PeriodFactory::samePriorYear(day("2024-03-01"), fixedRange("2024-02-01", "2024-02-29")),
        {"2023-02-01", "2023-02-28", C::full, true, true, true, 29, 28});
    expectPeriod(
        PeriodFactory::samePriorYear(day("2024-03-01"), fixedRange("2023-03-01", "2023-03-31")),
        {"2022-03-01", "2022-03-31", C::full, true, false, false, 31, 31});
    expectPeriod(PeriodFactory::priorEqualDateCount(day("2024-04-01"),
                                                    fixedRange("2024-03-01", "2024-03-31")),
                 {"2024-01-30", "2024-02-29", C::full, true, false, false, 31, 31});
    // A calendar month is full even when the as-of date lies inside it.
    expectPeriod(PeriodFactory::calendarMonth(day("2024-02-10"), 2, 2024),
                 {"2024-02-01", "2024-02-29", C::full, false});
    expectPeriod(PeriodFactory::calendarYear(day("2024-02-10"), 987),
                 {"0987-01-01", "0987-12-31", C::full, false});

    const ResolvedPeriod mtd = PeriodFactory::monthToDate(day("2024-03-31"), 2, 2024).value();
    EXPECT_EQ(mtd.preset(), PeriodPreset::monthToDate);
    EXPECT_EQ(mtd.source(), PeriodSource::rolling);
    EXPECT_EQ(mtd.resolvedAsOfDate(), day("2024-03-31"));
    EXPECT_EQ(mtd.equivalentElapsed()->referenceCutoff(), day("2024-03-31"));
    // Prior periods keep the source and completeness of the period they follow.
    const ResolvedPeriod partialMtd = PeriodFactory::monthToDate(day("2024-05-10")).value();
    const ResolvedPeriod prior =
        PeriodFactory::samePriorYear(day("2024-05-10"), partialMtd).value();
    EXPECT_EQ(prior.source(), PeriodSource::rolling);
    EXPECT_EQ(prior.completeness(), PeriodCompleteness::partial);
    EXPECT_EQ(prior.preset(), PeriodPreset::samePriorYear);
}

TEST(PeriodFactoryTest, RefusesDatesOutsideTheCalendar) {
    const auto expectFailure = [](const TemporalResult<ResolvedPeriod>& result,
                                  TemporalFailureCode code, const char* operation) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), TemporalFailure(code, QString::fromLatin1(operation)));
    };
    using Code = TemporalFailureCode;
    expectFailure(
        PeriodFactory::samePriorYear(day("0001-03-01"), fixedRange("0001-01-01", "0001-01-31")),
        Code::dateOutOfRange, "period_same_prior_year");
    expectFailure(PeriodFactory::priorEqualDateCount(day("0001-03-01"),
                                                     fixedRange("0001-01-01", "0001-01-31")),
                  Code::dateOutOfRange, "period_prior_equal_date_count");
    expectFailure(PeriodFactory::custom(day("2024-01-01"), PeriodCompleteness::full,
                                        day("2024-02-02"), day("2024-02-01")),
                  Code::invalidDateRange, "period_custom");
    expectFailure(PeriodFactory::calendarMonth(day("2024-01-01"), 13, 2024), Code::dateOutOfRange,
                  "period_calendar_month");
    expectFailure(PeriodFactory::calendarYear(day("2024-01-01"), 10000), Code::dateOutOfRange,
                  "period_calendar_year");
    expectFailure(PeriodFactory::monthToDate(day("2024-01-01"), 0), Code::dateOutOfRange,
                  "period_month_to_date");
    expectFailure(PeriodFactory::yearToDate(day("2024-01-01"), 0), Code::dateOutOfRange,
                  "period_year_to_date");
}

TEST(ComparisonPeriodPairFactoryTest, BuildsPairsAndTurnsDateFailuresIntoInvalidPeriod) {
    const ComparisonPeriodPair months =
        ComparisonPeriodPairFactory::calendarMonths(day("2024-04-02"), 1, 2024, 3, 2024).value();
    EXPECT_EQ(months.kind(), ComparisonPeriodPairKind::calendarMonths);
    EXPECT_TRUE(months.equalDateCount());
    EXPECT_FALSE(ComparisonPeriodPairFactory::calendarMonths(day("2024-04-02"), 1, 2024, 2, 2024)
                     ->equalDateCount());

    const ComparisonPeriodPair mtd =
        ComparisonPeriodPairFactory::monthToDateMonths(day("2024-03-31"), 3, 2024, 2, 2024).value();
    EXPECT_EQ(mtd.periodADateCount(), 31);
    EXPECT_EQ(mtd.periodBDateCount(), 29);
    const QByteArray json = compact(mtd.toJson());
    EXPECT_TRUE(json.startsWith(
        R"({"schema_version":"comparison-period-pair-v1","pair_kind":"month_to_date_months",)"
        R"("side_order":["period_a_subject","period_b_baseline"],"period_a":{"preset":)"));
    EXPECT_TRUE(json.endsWith(
        R"("period_a_date_count":31,"period_b_date_count":29,"equal_date_count":false,)"
        R"("either_partial":false,"calculation_version":"period-v1"})"));

    const ComparisonResult<ComparisonPeriodPair> yearOne =
        ComparisonPeriodPairFactory::samePriorYear(day("0001-03-01"),
                                                   fixedRange("0001-01-01", "0001-01-31"));
    ASSERT_FALSE(yearOne.has_value());
    EXPECT_EQ(yearOne.error(), ComparisonFailure(ComparisonFailureCode::invalidPeriod,
                                                 "comparison_period_pair_same_prior_year"));
    const ComparisonResult<ComparisonPeriodPair> reversed = ComparisonPeriodPairFactory::custom(
        day("2024-03-01"), PeriodCompleteness::full, day("2024-01-31"), day("2024-01-01"),
        PeriodCompleteness::full, day("2023-12-01"), day("2023-12-31"));
    ASSERT_FALSE(reversed.has_value());
    EXPECT_EQ(reversed.error().operation(), QStringLiteral("comparison_period_pair_custom"));

    const ResolvedPeriod a = fixedRange("2024-01-01", "2024-01-31");
    const ComparisonPeriodPair explicitPair =
        ComparisonPeriodPairFactory::fromResolved(a, fixedRange("2023-01-01", "2023-01-31"))
            .value();
    EXPECT_EQ(explicitPair.kind(), ComparisonPeriodPairKind::explicitResolved);
    EXPECT_EQ(explicitPair.periodA(), a);
}
