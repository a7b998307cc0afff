#include "corvel_engine/rates/rate_bucket.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject RateBucketTrace::toJson() const {
    return base::JsonObject{
        {QStringLiteral("line_ids"), jsonTextList(lineIds)},
        {QStringLiteral("stay_ids"), jsonTextList(stayIds)},
        {QStringLiteral("allocation_result_ids"), jsonTextList(allocationResultIds)},
        {QStringLiteral("night_keys"), jsonTextList(nightKeys)},
        {QStringLiteral("weekend_rule_ids"), jsonTextList(weekendRuleIds)},
    };
}

base::JsonObject RateBucket::toJson() const {
    base::JsonObject json = toJsonWithoutTrace();
    json.insert(QStringLiteral("trace"), trace_.toJson());
    return json;
}

base::JsonObject RateBucket::toJsonWithoutTrace() const {
    return base::JsonObject{
        {QStringLiteral("bucket_id"), bucketId_},
        {QStringLiteral("dimension"), base::enumText(dimension_)},
        {QStringLiteral("dimension_key"), dimensionKey_},
        {QStringLiteral("total_accommodation_revenue"), totalAccommodationRevenue_.toJson()},
        {QStringLiteral("booked_night_count"), bookedNightCount_},
        {QStringLiteral("exact_rate_minor_units_per_night"), exactRateMinorUnitsPerNight_.toJson()},
        {QStringLiteral("exact_coverage"), exactCoverage_.toJson()},
        {QStringLiteral("coverage"), base::enumText(coverage_)},
        {QStringLiteral("overlapping_tags"), overlappingTags_},
        {QStringLiteral("non_additive"), nonAdditive_},
        {QStringLiteral("target"),
         target_ ? base::JsonValue(target_->toJson()) : base::JsonValue()},
        {QStringLiteral("target_variance_actual_minus_target"),
         targetVarianceActualMinusTarget_
             ? base::JsonValue(targetVarianceActualMinusTarget_->toJson())
             : base::JsonValue()},
    };
}

}  // namespace corvel::engine
