#pragma once

#include "corvel_engine/rates/local_rate_target.h"
#include "corvel_engine/scalars/money.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvel::engine {

struct RateTraceTexts;
struct RateTraceLists;

// What a rate bucket was computed from; every list distinct and sorted. The
// ids are held once per run and shared by its buckets; the lists are made on
// request.
class RateBucketTrace {
public:
    RateBucketTrace() = default;
    RateBucketTrace(std::shared_ptr<const RateTraceTexts> texts,
                    std::shared_ptr<const RateTraceLists> lists)
        : texts_(std::move(texts)), lists_(std::move(lists)) {}

    QList<QString> lineIds() const;
    QList<QString> stayIds() const;
    QList<QString> allocationResultIds() const;
    QList<QString> nightKeys() const;
    QList<QString> weekendRuleIds() const;

    // {"line_ids", "stay_ids", "allocation_result_ids", "night_keys", "weekend_rule_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const RateBucketTrace& a, const RateBucketTrace& b);

private:
    std::shared_ptr<const RateTraceTexts> texts_;
    std::shared_ptr<const RateTraceLists> lists_;
};

// The realized rate of the booked nights that fall in one value of one
// dimension (one listing, one month, one tag...), exact and unrounded.
class RateBucket {
public:
    RateBucket(QString bucketId, RateDimension dimension, QString dimensionKey,
               Money totalAccommodationRevenue, std::int64_t bookedNightCount,
               ExactRatio exactRateMinorUnitsPerNight, ExactRatio exactCoverage,
               NightlyAllocationCoverage coverage, bool overlappingTags, bool nonAdditive,
               std::optional<LocalRateTarget> target,
               std::optional<ExactRatio> targetVarianceActualMinusTarget, RateBucketTrace trace)
        : bucketId_(std::move(bucketId)),
          dimension_(dimension),
          dimensionKey_(std::move(dimensionKey)),
          totalAccommodationRevenue_(std::move(totalAccommodationRevenue)),
          bookedNightCount_(bookedNightCount),
          exactRateMinorUnitsPerNight_(std::move(exactRateMinorUnitsPerNight)),
          exactCoverage_(std::move(exactCoverage)),
          coverage_(coverage),
          overlappingTags_(overlappingTags),
          nonAdditive_(nonAdditive),
          target_(std::move(target)),
          targetVarianceActualMinusTarget_(std::move(targetVarianceActualMinusTarget)),
          trace_(std::move(trace)) {}

    // "rate-bucket:" + 32 hex digits of "<analytics id>:<dimension>:<key>".
    const QString& bucketId() const { return bucketId_; }
    RateDimension dimension() const { return dimension_; }
    const QString& dimensionKey() const { return dimensionKey_; }
    const Money& totalAccommodationRevenue() const { return totalAccommodationRevenue_; }
    std::int64_t bookedNightCount() const { return bookedNightCount_; }
    const ExactRatio& exactRateMinorUnitsPerNight() const { return exactRateMinorUnitsPerNight_; }
    // The share of nights that rest on exact (not derived) amounts.
    const ExactRatio& exactCoverage() const { return exactCoverage_; }
    NightlyAllocationCoverage coverage() const { return coverage_; }
    bool overlappingTags() const { return overlappingTags_; }
    bool nonAdditive() const { return nonAdditive_; }
    const std::optional<LocalRateTarget>& target() const { return target_; }
    const std::optional<ExactRatio>& targetVarianceActualMinusTarget() const {
        return targetVarianceActualMinusTarget_;
    }
    const RateBucketTrace& trace() const { return trace_; }

    // {"bucket_id", "dimension", "dimension_key", "total_accommodation_revenue",
    //  "booked_night_count", "exact_rate_minor_units_per_night", "exact_coverage",
    //  "coverage", "overlapping_tags", "non_additive", "target",
    //  "target_variance_actual_minus_target", "trace"}
    base::JsonObject toJson() const;
    // The same members without the trailing "trace", for writers that stream
    // the long trace lists themselves.
    base::JsonObject toJsonWithoutTrace() const;

    friend bool operator==(const RateBucket&, const RateBucket&) = default;

private:
    QString bucketId_;
    RateDimension dimension_;
    QString dimensionKey_;
    Money totalAccommodationRevenue_;
    std::int64_t bookedNightCount_;
    ExactRatio exactRateMinorUnitsPerNight_;
    ExactRatio exactCoverage_;
    NightlyAllocationCoverage coverage_;
    bool overlappingTags_;
    bool nonAdditive_;
    std::optional<LocalRateTarget> target_;
    std::optional<ExactRatio> targetVarianceActualMinusTarget_;
    RateBucketTrace trace_;
};

}  // namespace corvel::engine
