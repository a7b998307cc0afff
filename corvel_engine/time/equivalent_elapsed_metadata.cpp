#include "corvel_engine/time/equivalent_elapsed_metadata.h"

namespace corvel::engine {

base::JsonObject EquivalentElapsedMetadata::toJson() const {
    return base::JsonObject{
        {QStringLiteral("reference_cutoff"), referenceCutoff_.toIso8601String()},
        {QStringLiteral("resolved_cutoff"), resolvedCutoff_.toIso8601String()},
        {QStringLiteral("cutoff_clamped"), cutoffClamped_},
        {QStringLiteral("leap_day_clamped"), leapDayClamped_},
        {QStringLiteral("reference_date_count"), referenceDateCount_},
        {QStringLiteral("resolved_date_count"), resolvedDateCount_},
        {QStringLiteral("date_count_relation"), base::enumText(dateCountRelation_)},
    };
}

}  // namespace corvel::engine
