#pragma once

#include "corvel_engine/rates/rate_analytics_failure.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/time/local_date.h"

#include <QString>

#include <optional>

namespace corvel::engine {

// The owner's own target rate for one bucket (a listing, a month, a tag...), in
// minor units per night. It is a local reference, never market data.
class LocalRateTarget {
public:
    // Operation "local_rate_target_create": `malformedStableId` for a bad target
    // id, metric id or dimension key; then `invalidRequest` [target id] for a
    // metric other than the per-booked-night metrics, a dimension that takes no
    // target, an end before the start or a negative rate.
    static RateAnalyticsOutcome<LocalRateTarget> create(
        const CurrencyCode& currency, RateDimension dimension, const QString& dimensionKey,
        const std::optional<LocalDate>& endInclusive, const QString& metricId,
        const LocalDate& start, const QString& targetId,
        const ExactRatio& targetMinorUnitsPerNight);

    const QString& targetId() const { return targetId_; }
    const QString& metricId() const { return metricId_; }
    RateDimension dimension() const { return dimension_; }
    const QString& dimensionKey() const { return dimensionKey_; }
    const LocalDate& start() const { return start_; }
    const std::optional<LocalDate>& endInclusive() const { return endInclusive_; }
    const ExactRatio& targetMinorUnitsPerNight() const { return targetMinorUnitsPerNight_; }
    const CurrencyCode& currency() const { return currency_; }
    // In force on the date: started on or before it and not ended before it.
    bool appliesOn(const LocalDate& date) const {
        return start_ <= date && (!endInclusive_ || date <= *endInclusive_);
    }

    // {"target_id", "metric_id", "dimension", "dimension_key", "start",
    //  "end_inclusive", "target_minor_units_per_night", "currency_code",
    //  "source": "local_user_reference", "market_data": false}
    base::JsonObject toJson() const;

    friend bool operator==(const LocalRateTarget&, const LocalRateTarget&) = default;

private:
    LocalRateTarget(QString targetId, QString metricId, RateDimension dimension,
                    QString dimensionKey, LocalDate start, std::optional<LocalDate> endInclusive,
                    ExactRatio targetMinorUnitsPerNight, CurrencyCode currency)
        : targetId_(std::move(targetId)),
          metricId_(std::move(metricId)),
          dimension_(dimension),
          dimensionKey_(std::move(dimensionKey)),
          start_(start),
          endInclusive_(endInclusive),
          targetMinorUnitsPerNight_(std::move(targetMinorUnitsPerNight)),
          currency_(std::move(currency)) {}

    QString targetId_;
    QString metricId_;
    RateDimension dimension_;
    QString dimensionKey_;
    LocalDate start_;
    std::optional<LocalDate> endInclusive_;
    ExactRatio targetMinorUnitsPerNight_;
    CurrencyCode currency_;
};

}  // namespace corvel::engine
