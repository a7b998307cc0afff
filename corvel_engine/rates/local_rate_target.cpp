#include "corvel_engine/rates/local_rate_target.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

namespace {

bool isPerBookedNightMetric(const QString& metricId) {
    static const QList<QString> metrics{
        QStringLiteral("accommodation_revenue_per_booked_night"),
        QStringLiteral("total_guest_revenue_per_booked_night"),
        QStringLiteral("operating_cost_per_booked_night"),
        QStringLiteral("tracked_net_per_booked_night"),
        QStringLiteral("cleaning_cost_per_booked_night"),
    };
    return metrics.contains(metricId);
}

bool takesTargets(RateDimension dimension) {
    switch (dimension) {
        case RateDimension::portfolio:
        case RateDimension::property:
        case RateDimension::propertyGroup:
        case RateDimension::calendarMonth:
        case RateDimension::weekendClass:
        case RateDimension::dateTag:
            return true;
        default:
            return false;
    }
}

}  // namespace

RateAnalyticsOutcome<LocalRateTarget> LocalRateTarget::create(
    const CurrencyCode& currency, RateDimension dimension, const QString& dimensionKey,
    const std::optional<LocalDate>& endInclusive, const QString& metricId, const LocalDate& start,
    const QString& targetId, const ExactRatio& targetMinorUnitsPerNight) {
    constexpr const char* operation = "local_rate_target_create";
    if (!isStableFinanceId(targetId) || !isStableFinanceId(metricId) ||
        !isStableFinanceId(dimensionKey)) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::malformedStableId, operation);
    }
    if (!isPerBookedNightMetric(metricId) || !takesTargets(dimension) ||
        (endInclusive && *endInclusive < start) || targetMinorUnitsPerNight.numerator() < 0) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::invalidRequest, operation,
                                     {targetId});
    }
    return LocalRateTarget(targetId, metricId, dimension, dimensionKey, start, endInclusive,
                           targetMinorUnitsPerNight, currency);
}

base::JsonObject LocalRateTarget::toJson() const {
    return base::JsonObject{
        {QStringLiteral("target_id"), targetId_},
        {QStringLiteral("metric_id"), metricId_},
        {QStringLiteral("dimension"), base::enumText(dimension_)},
        {QStringLiteral("dimension_key"), dimensionKey_},
        {QStringLiteral("start"), start_.toIso8601String()},
        {QStringLiteral("end_inclusive"),
         endInclusive_ ? base::JsonValue(endInclusive_->toIso8601String()) : base::JsonValue()},
        {QStringLiteral("target_minor_units_per_night"), targetMinorUnitsPerNight_.toJson()},
        {QStringLiteral("currency_code"), currency_.text()},
        {QStringLiteral("source"), QStringLiteral("local_user_reference")},
        {QStringLiteral("market_data"), false},
    };
}

}  // namespace corvel::engine
