#pragma once

#include "corvel_engine/time/equivalent_elapsed_metadata.h"
#include "corvel_engine/time/inclusive_date_range.h"

#include <optional>

namespace corvel::engine {

// A requested period resolved into calendar dates.
class ResolvedPeriod {
public:
    // Operation "resolved_period_create": `inconsistentPeriodMetadata` unless
    // metadata is present exactly for the equivalent-elapsed presets and agrees
    // with the range.
    static TemporalResult<ResolvedPeriod> create(
        PeriodPreset preset, PeriodSource source, const InclusiveDateRange& range,
        PeriodCompleteness completeness,
        const std::optional<EquivalentElapsedMetadata>& equivalentElapsed,
        const LocalDate& resolvedAsOfDate);

    // The result tag of the "period-resolution" calculation.
    static QString calculationVersion() { return QStringLiteral("period-v1"); }

    PeriodPreset preset() const { return preset_; }
    PeriodSource source() const { return source_; }
    const InclusiveDateRange& range() const { return range_; }
    PeriodCompleteness completeness() const { return completeness_; }
    const std::optional<EquivalentElapsedMetadata>& equivalentElapsed() const {
        return equivalentElapsed_;
    }
    const LocalDate& resolvedAsOfDate() const { return resolvedAsOfDate_; }
    std::int64_t inclusiveDateCount() const { return range_.inclusiveDateCount(); }

    // {"preset", "source", "start", "end", "inclusive_date_count", "completeness",
    //  "equivalent_elapsed", "resolved_as_of_date", "time_zone_context" (null),
    //  "calculation_version"}
    base::JsonObject toJson() const;

    friend bool operator==(const ResolvedPeriod&, const ResolvedPeriod&) = default;

private:
    ResolvedPeriod(PeriodPreset preset, PeriodSource source, InclusiveDateRange range,
                   PeriodCompleteness completeness,
                   std::optional<EquivalentElapsedMetadata> equivalentElapsed,
                   LocalDate resolvedAsOfDate)
        : preset_(preset),
          source_(source),
          range_(range),
          completeness_(completeness),
          equivalentElapsed_(std::move(equivalentElapsed)),
          resolvedAsOfDate_(resolvedAsOfDate) {}

    PeriodPreset preset_;
    PeriodSource source_;
    InclusiveDateRange range_;
    PeriodCompleteness completeness_;
    std::optional<EquivalentElapsedMetadata> equivalentElapsed_;
    LocalDate resolvedAsOfDate_;
};

}  // namespace corvel::engine
