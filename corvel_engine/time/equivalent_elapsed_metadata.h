#pragma once

#include "corvel_engine/time/local_date.h"
#include "corvel_engine/time/period_kinds.h"

namespace corvel::engine {

// How the elapsed part of a to-date or prior period was matched to its
// reference. Checked against its range by ResolvedPeriod::create.
class EquivalentElapsedMetadata {
public:
    EquivalentElapsedMetadata(LocalDate referenceCutoff, LocalDate resolvedCutoff,
                              bool cutoffClamped, bool leapDayClamped,
                              std::int64_t referenceDateCount, std::int64_t resolvedDateCount,
                              ElapsedDateCountRelation dateCountRelation)
        : referenceCutoff_(referenceCutoff),
          resolvedCutoff_(resolvedCutoff),
          cutoffClamped_(cutoffClamped),
          leapDayClamped_(leapDayClamped),
          referenceDateCount_(referenceDateCount),
          resolvedDateCount_(resolvedDateCount),
          dateCountRelation_(dateCountRelation) {}

    const LocalDate& referenceCutoff() const { return referenceCutoff_; }
    const LocalDate& resolvedCutoff() const { return resolvedCutoff_; }
    bool cutoffClamped() const { return cutoffClamped_; }
    bool leapDayClamped() const { return leapDayClamped_; }
    std::int64_t referenceDateCount() const { return referenceDateCount_; }
    std::int64_t resolvedDateCount() const { return resolvedDateCount_; }
    ElapsedDateCountRelation dateCountRelation() const { return dateCountRelation_; }

    // {"reference_cutoff", "resolved_cutoff", "cutoff_clamped", "leap_day_clamped",
    //  "reference_date_count", "resolved_date_count", "date_count_relation"}
    base::JsonObject toJson() const;

    friend bool operator==(const EquivalentElapsedMetadata&,
                           const EquivalentElapsedMetadata&) = default;

private:
    LocalDate referenceCutoff_;
    LocalDate resolvedCutoff_;
    bool cutoffClamped_;
    bool leapDayClamped_;
    std::int64_t referenceDateCount_;
    std::int64_t resolvedDateCount_;
    ElapsedDateCountRelation dateCountRelation_;
};

}  // namespace corvel::engine
