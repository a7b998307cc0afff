#pragma once

#include "corvel_engine/nightly/nightly_allocation.h"
#include "corvel_engine/rates/rate_allocation_exclusion.h"
#include "corvel_engine/rates/rate_analytics_request.h"
#include "corvel_engine/rates/rate_bucket.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The realized accommodation rate of one scope and period, cut into buckets
// along ten dimensions, with the allocations it was computed from.
class RateAnalyticsResult {
public:
    RateAnalyticsResult(RateAnalyticsRequest request, RateAnalyticsQuality quality,
                        QList<RateBucket> buckets, QList<NightlyAllocation> inputTraces,
                        QList<RateAllocationExclusion> exclusionTraces, QList<QString> warningCodes,
                        QString resultFingerprint)
        : request_(std::move(request)),
          quality_(quality),
          buckets_(std::move(buckets)),
          inputTraces_(std::move(inputTraces)),
          exclusionTraces_(std::move(exclusionTraces)),
          warningCodes_(std::move(warningCodes)),
          resultFingerprint_(std::move(resultFingerprint)) {}

    const RateAnalyticsRequest& request() const { return request_; }
    RateAnalyticsQuality quality() const { return quality_; }
    // Sorted by dimension wire text, then key.
    const QList<RateBucket>& buckets() const { return buckets_; }
    // Every allocation passed in, once, in result id order.
    const QList<NightlyAllocation>& inputTraces() const { return inputTraces_; }
    const QList<RateAllocationExclusion>& exclusionTraces() const { return exclusionTraces_; }
    const QList<QString>& warningCodes() const { return warningCodes_; }
    const QString& resultFingerprint() const { return resultFingerprint_; }

    // The bucket of the whole scope, when any night was counted.
    const RateBucket* portfolioBucket() const;
    // The first bucket with that dimension and key, or nullptr.
    const RateBucket* bucket(RateDimension dimension, const QString& key) const;

    // {"schema_version", "request", "quality", "buckets", "input_traces",
    //  "exclusion_traces", "warning_codes", "calculation_version",
    //  "result_fingerprint_sha256"}
    base::JsonObject toJson() const;

private:
    RateAnalyticsRequest request_;
    RateAnalyticsQuality quality_;
    QList<RateBucket> buckets_;
    QList<NightlyAllocation> inputTraces_;
    QList<RateAllocationExclusion> exclusionTraces_;
    QList<QString> warningCodes_;
    QString resultFingerprint_;
};

}  // namespace corvel::engine
