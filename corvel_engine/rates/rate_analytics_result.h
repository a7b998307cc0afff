#pragma once

#include "corvel_engine/nightly/nightly_allocation.h"
#include "corvel_engine/rates/rate_allocation_exclusion.h"
#include "corvel_engine/rates/rate_analytics_request.h"
#include "corvel_engine/rates/rate_bucket.h"

#include <QList>
#include <QString>

#include <vector>

namespace corvel::engine {

// The realized accommodation rate of one scope and period, cut into buckets
// along ten dimensions, with the allocations it was computed from.
class RateAnalyticsResult {
public:
    // `inputOrder` names, in result id order, the place in `allocations` of
    // each allocation the run kept (one per result id).
    RateAnalyticsResult(RateAnalyticsRequest request, RateAnalyticsQuality quality,
                        QList<RateBucket> buckets, QList<NightlyAllocation> allocations,
                        std::vector<qsizetype> inputOrder,
                        QList<RateAllocationExclusion> exclusionTraces, QList<QString> warningCodes,
                        QString resultFingerprint)
        : request_(std::move(request)),
          quality_(quality),
          buckets_(std::move(buckets)),
          allocations_(std::move(allocations)),
          inputOrder_(std::move(inputOrder)),
          exclusionTraces_(std::move(exclusionTraces)),
          warningCodes_(std::move(warningCodes)),
          resultFingerprint_(std::move(resultFingerprint)) {}

    const RateAnalyticsRequest& request() const { return request_; }
    RateAnalyticsQuality quality() const { return quality_; }
    // Sorted by dimension wire text, then key.
    const QList<RateBucket>& buckets() const { return buckets_; }
    // Every allocation passed in, once, in result id order. Made on request:
    // the run itself holds the list it was given and the order.
    QList<NightlyAllocation> inputTraces() const;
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
    QList<NightlyAllocation> allocations_;
    std::vector<qsizetype> inputOrder_;
    QList<RateAllocationExclusion> exclusionTraces_;
    QList<QString> warningCodes_;
    QString resultFingerprint_;
};

}  // namespace corvel::engine
