#include "corvel_engine/time/resolved_period.h"

namespace corvel::engine {

namespace {

bool isConsistent(const EquivalentElapsedMetadata& metadata, const InclusiveDateRange& range) {
    const bool countsEqual = metadata.referenceDateCount() == metadata.resolvedDateCount();
    return metadata.referenceDateCount() >= 1 &&
           metadata.resolvedDateCount() == range.inclusiveDateCount() &&
           metadata.resolvedCutoff() == range.end() &&
           countsEqual == (metadata.dateCountRelation() == ElapsedDateCountRelation::equal) &&
           (!metadata.leapDayClamped() || metadata.cutoffClamped());
}

}  // namespace

TemporalResult<ResolvedPeriod> ResolvedPeriod::create(
    PeriodPreset preset, PeriodSource source, const InclusiveDateRange& range,
    PeriodCompleteness completeness,
    const std::optional<EquivalentElapsedMetadata>& equivalentElapsed,
    const LocalDate& resolvedAsOfDate) {
    const bool consistent =
        isEquivalentElapsedPreset(preset)
            ? equivalentElapsed.has_value() && isConsistent(*equivalentElapsed, range)
            : !equivalentElapsed.has_value();
    if (!consistent) {
        return temporalRejected(TemporalFailureCode::inconsistentPeriodMetadata,
                                QStringLiteral("resolved_period_create"));
    }
    return ResolvedPeriod(preset, source, range, completeness, equivalentElapsed, resolvedAsOfDate);
}

base::JsonObject ResolvedPeriod::toJson() const {
    return base::JsonObject{
        {QStringLiteral("preset"), base::enumText(preset_)},
        {QStringLiteral("source"), base::enumText(source_)},
        {QStringLiteral("start"), range_.start().toIso8601String()},
        {QStringLiteral("end"), range_.end().toIso8601String()},
        {QStringLiteral("inclusive_date_count"), inclusiveDateCount()},
        {QStringLiteral("completeness"), base::enumText(completeness_)},
        {QStringLiteral("equivalent_elapsed"),
         equivalentElapsed_ ? base::JsonValue(equivalentElapsed_->toJson()) : base::JsonValue()},
        {QStringLiteral("resolved_as_of_date"), resolvedAsOfDate_.toIso8601String()},
        {QStringLiteral("time_zone_context"), base::JsonValue()},
        {QStringLiteral("calculation_version"), calculationVersion()},
    };
}

}  // namespace corvel::engine
