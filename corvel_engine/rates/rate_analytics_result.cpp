#include "corvel_engine/rates/rate_analytics_result.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

const RateBucket* RateAnalyticsResult::portfolioBucket() const {
    return bucket(RateDimension::portfolio, request_.scope().portfolioId());
}

const RateBucket* RateAnalyticsResult::bucket(RateDimension dimension, const QString& key) const {
    for (const RateBucket& candidate : buckets_) {
        if (candidate.dimension() == dimension && candidate.dimensionKey() == key) {
            return &candidate;
        }
    }
    return nullptr;
}

QList<NightlyAllocation> RateAnalyticsResult::inputTraces() const {
    QList<NightlyAllocation> inputs;
    inputs.reserve(static_cast<qsizetype>(inputOrder_.size()));
    for (qsizetype place : inputOrder_) {
        inputs.append(allocations_[place]);
    }
    return inputs;
}

base::JsonObject RateAnalyticsResult::toJson() const {
    base::JsonArray buckets;
    buckets.reserve(buckets_.size());
    for (const RateBucket& bucket : buckets_) {
        buckets.append(bucket.toJson());
    }
    base::JsonArray inputs;
    inputs.reserve(static_cast<qsizetype>(inputOrder_.size()));
    for (qsizetype place : inputOrder_) {
        inputs.append(allocations_[place].toJson());
    }
    base::JsonArray exclusions;
    for (const RateAllocationExclusion& exclusion : exclusionTraces_) {
        exclusions.append(exclusion.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("rate-analytics-result-v1")},
        {QStringLiteral("request"), request_.toJson()},
        {QStringLiteral("quality"), base::enumText(quality_)},
        {QStringLiteral("buckets"), std::move(buckets)},
        {QStringLiteral("input_traces"), std::move(inputs)},
        {QStringLiteral("exclusion_traces"), std::move(exclusions)},
        {QStringLiteral("warning_codes"), jsonTextList(warningCodes_)},
        {QStringLiteral("calculation_version"), request_.calculationVersion().toJson()},
        {QStringLiteral("result_fingerprint_sha256"), resultFingerprint_},
    };
}

}  // namespace corvel::engine
