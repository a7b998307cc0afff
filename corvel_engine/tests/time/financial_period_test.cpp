#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/time/comparison_period_preset_choice.h"
#include "corvel_engine/time/requested_financial_period.h"
#include "corvel_engine/time/resolved_period.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;

namespace {

LocalDate date(const char* iso) {
    return LocalDate::parse(QString::fromLatin1(iso)).value();
}

InclusiveDateRange range(const char* start, const char* end) {
    return InclusiveDateRange::create(date(start), date(end)).value();
}

using corvel::engine::fixtures::compact;

// Month to date as of 2024-03-31 moved into February 2024.
EquivalentElapsedMetadata februaryToDate(
    bool cutoffClamped = true, bool leapDayClamped = false, std::int64_t referenceCount = 31,
    std::int64_t resolvedCount = 29,
    ElapsedDateCountRelation relation = ElapsedDateCountRelation::unequal,
    const char* resolvedCutoff = "2024-02-29") {
    return EquivalentElapsedMetadata(date("2024-03-31"), date(resolvedCutoff), cutoffClamped,
                                     leapDayClamped, referenceCount, resolvedCount, relation);
}

TemporalResult<ResolvedPeriod> resolve(PeriodPreset preset,
                                       const std::optional<EquivalentElapsedMetadata>& metadata,
                                       const InclusiveDateRange& dates = range("2024-02-01",
                                                                               "2024-02-29")) {
    return ResolvedPeriod::create(preset, PeriodSource::rolling, dates, PeriodCompleteness::full,
                                  metadata, date("2024-03-31"));
}

}  // namespace

TEST(RequestedFinancialPeriodTest, ExplicitDatesOnlyForCustom) {
    const LocalDate asOf = date("2024-06-15");
    const auto create = [&](PeriodPreset preset, std::optional<LocalDate> start,
                            std::optional<LocalDate> end) {
        return RequestedFinancialPeriod::create(preset, PeriodSource::fixed, asOf, start, end);
    };
    const FinanceContractFailure invalid(FinanceContractFailureCode::invalidPeriod,
                                         QStringLiteral("requested_financial_period_create"));
    EXPECT_TRUE(create(PeriodPreset::custom, date("2024-01-01"), date("2024-01-01")).has_value());
    // The as-of date is not compared with the explicit dates.
    EXPECT_TRUE(create(PeriodPreset::custom, date("2030-01-01"), date("2030-02-01")).has_value());
    EXPECT_TRUE(create(PeriodPreset::yearToDate, std::nullopt, std::nullopt).has_value());
    EXPECT_EQ(create(PeriodPreset::custom, date("2024-01-01"), std::nullopt).error(), invalid);
    EXPECT_EQ(create(PeriodPreset::custom, std::nullopt, std::nullopt).error(), invalid);
    EXPECT_EQ(create(PeriodPreset::custom, date("2024-01-02"), date("2024-01-01")).error(),
              invalid);
    EXPECT_EQ(create(PeriodPreset::yearToDate, date("2024-01-01"), std::nullopt).error(), invalid);
    EXPECT_EQ(create(PeriodPreset::calendarMonth, std::nullopt, date("2024-01-01")).error(),
              invalid);

    EXPECT_EQ(
        compact(create(PeriodPreset::custom, date("2024-01-01"), date("2024-03-31"))->toJson()),
        R"({"preset":"custom","source":"fixed","requested_as_of_date":"2024-06-15","explicit_start":"2024-01-01","explicit_end":"2024-03-31"})");
    EXPECT_EQ(
        compact(create(PeriodPreset::priorEqualDateCount, std::nullopt, std::nullopt)->toJson()),
        R"({"preset":"prior_equal_date_count","source":"fixed","requested_as_of_date":"2024-06-15","explicit_start":null,"explicit_end":null})");
}

TEST(ResolvedPeriodTest, MetadataExactlyForEquivalentElapsedPresets) {
    for (PeriodPreset preset : {PeriodPreset::monthToDate, PeriodPreset::yearToDate,
                                PeriodPreset::samePriorYear, PeriodPreset::priorEqualDateCount}) {
        EXPECT_TRUE(resolve(preset, februaryToDate()).has_value())
            << base::enumDiagnosticText(preset).toStdString();
        EXPECT_FALSE(resolve(preset, std::nullopt).has_value());
    }
    for (PeriodPreset preset :
         {PeriodPreset::calendarMonth, PeriodPreset::calendarYear, PeriodPreset::custom}) {
        EXPECT_TRUE(resolve(preset, std::nullopt).has_value());
        EXPECT_FALSE(resolve(preset, februaryToDate()).has_value())
            << base::enumDiagnosticText(preset).toStdString();
    }
}

TEST(ResolvedPeriodTest, RefusesMetadataThatDisagreesWithTheRange) {
    using R = ElapsedDateCountRelation;
    const TemporalFailure inconsistent(TemporalFailureCode::inconsistentPeriodMetadata,
                                       QStringLiteral("resolved_period_create"));
    struct Case {
        const char* what;
        EquivalentElapsedMetadata metadata;
    };
    const Case cases[] = {
        {"leap day clamped without cutoff clamped", februaryToDate(false, true)},
        {"resolved cutoff one day off the range end",
         februaryToDate(true, false, 31, 29, R::unequal, "2024-02-28")},
        {"resolved count not the range count", februaryToDate(true, false, 31, 28)},
        {"unequal counts called equal", februaryToDate(true, false, 31, 29, R::equal)},
        {"equal counts called unequal", februaryToDate(true, false, 29, 29, R::unequal)},
        {"reference count zero", februaryToDate(true, false, 0, 29)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(PeriodPreset::monthToDate, c.metadata).error(), inconsistent) << c.what;
    }
    EXPECT_TRUE(resolve(PeriodPreset::monthToDate, februaryToDate(true, false, 29, 29, R::equal))
                    .has_value());
    EXPECT_TRUE(resolve(PeriodPreset::monthToDate, februaryToDate(true, true)).has_value());
}

TEST(ResolvedPeriodTest, JsonForm) {
    const ResolvedPeriod month =
        ResolvedPeriod::create(PeriodPreset::calendarMonth, PeriodSource::fixed,
                               range("2024-02-01", "2024-02-29"), PeriodCompleteness::full,
                               std::nullopt, date("2024-02-10"))
            .value();
    EXPECT_EQ(month.inclusiveDateCount(), 29);
    EXPECT_EQ(
        compact(month.toJson()),
        R"({"preset":"calendar_month","source":"fixed","start":"2024-02-01","end":"2024-02-29","inclusive_date_count":29,"completeness":"full","equivalent_elapsed":null,"resolved_as_of_date":"2024-02-10","time_zone_context":null,"calculation_version":"period-v1"})");

    const ResolvedPeriod toDate = resolve(PeriodPreset::monthToDate, februaryToDate()).value();
    EXPECT_EQ(
        compact(toDate.toJson()),
        R"({"preset":"month_to_date","source":"rolling","start":"2024-02-01","end":"2024-02-29","inclusive_date_count":29,"completeness":"full","equivalent_elapsed":{"reference_cutoff":"2024-03-31","resolved_cutoff":"2024-02-29","cutoff_clamped":true,"leap_day_clamped":false,"reference_date_count":31,"resolved_date_count":29,"date_count_relation":"unequal"},"resolved_as_of_date":"2024-03-31","time_zone_context":null,"calculation_version":"period-v1"})");
}

TEST(ComparisonPeriodPresetChoiceTest, ParsesCodeTextsOnly) {
    EXPECT_EQ(tryParseComparisonPeriodPresetChoice(u"prior_year"),
              ComparisonPeriodPresetChoice::priorYear);
    EXPECT_EQ(label(ComparisonPeriodPresetChoice::priorYear),
              QStringLiteral("Same dates last year"));
    EXPECT_EQ(tryParseComparisonPeriodPresetChoice(u"Same dates last year"), std::nullopt);
    EXPECT_EQ(tryParseComparisonPeriodPresetChoice(u"priorYear"), std::nullopt);
    EXPECT_EQ(tryParseComparisonPeriodPresetChoice(u"Prior_year"), std::nullopt);
    for (const auto& entry : enumTextTable(ComparisonPeriodPresetChoice{}).entries) {
        const auto choice = static_cast<ComparisonPeriodPresetChoice>(entry.value);
        EXPECT_EQ(tryParseComparisonPeriodPresetChoice(base::enumText(choice)), choice);
        EXPECT_FALSE(label(choice).isEmpty());
    }
}
