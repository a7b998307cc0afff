#include "corvel_engine/rates/effective_weekend_rule.h"

#include "corvel_engine/contracts/stable_finance_id.h"

#include <algorithm>

namespace corvel::engine {

RateAnalyticsOutcome<EffectiveWeekendRule> EffectiveWeekendRule::create(
    const std::optional<LocalDate>& endInclusive, const QString& propertyId, const QString& ruleId,
    const LocalDate& start, const QList<int>& weekendIsoWeekdays) {
    constexpr const char* operation = "effective_weekend_rule_create";
    if (!isStableFinanceId(ruleId) || !isStableFinanceId(propertyId)) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::malformedStableId, operation);
    }
    const bool weekdaysValid =
        !weekendIsoWeekdays.isEmpty() &&
        std::all_of(weekendIsoWeekdays.cbegin(), weekendIsoWeekdays.cend(),
                    [](int weekday) { return weekday >= 1 && weekday <= 7; });
    if ((endInclusive && *endInclusive < start) || !weekdaysValid) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::invalidRequest, operation, {ruleId});
    }
    QList<int> weekdays = weekendIsoWeekdays;
    std::sort(weekdays.begin(), weekdays.end());
    weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
    return EffectiveWeekendRule(ruleId, propertyId, start, endInclusive, std::move(weekdays));
}

base::JsonObject EffectiveWeekendRule::toJson() const {
    base::JsonArray weekdays;
    for (int weekday : weekendIsoWeekdays_) {
        weekdays.append(weekday);
    }
    return base::JsonObject{
        {QStringLiteral("rule_id"), ruleId_},
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("start"), start_.toIso8601String()},
        {QStringLiteral("end_inclusive"),
         endInclusive_ ? base::JsonValue(endInclusive_->toIso8601String()) : base::JsonValue()},
        {QStringLiteral("weekend_iso_weekdays"), std::move(weekdays)},
        {QStringLiteral("source"), QStringLiteral("local_user_configuration")},
    };
}

}  // namespace corvel::engine
