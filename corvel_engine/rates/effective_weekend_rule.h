#pragma once

#include "corvel_engine/rates/rate_analytics_failure.h"
#include "corvel_engine/time/local_date.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The owner's own choice of weekend nights for one listing from a date on.
class EffectiveWeekendRule {
public:
    // Operation "effective_weekend_rule_create": `malformedStableId` for a bad
    // rule or property id; `invalidRequest` [rule id] for an end before the
    // start, no weekday, or a weekday outside 1..7.
    static RateAnalyticsOutcome<EffectiveWeekendRule> create(
        const std::optional<LocalDate>& endInclusive, const QString& propertyId,
        const QString& ruleId, const LocalDate& start, const QList<int>& weekendIsoWeekdays);

    const QString& ruleId() const { return ruleId_; }
    const QString& propertyId() const { return propertyId_; }
    const LocalDate& start() const { return start_; }
    const std::optional<LocalDate>& endInclusive() const { return endInclusive_; }
    // ISO weekdays (1 = Monday), distinct and ascending.
    const QList<int>& weekendIsoWeekdays() const { return weekendIsoWeekdays_; }
    bool isWeekend(int isoWeekday) const { return weekendIsoWeekdays_.contains(isoWeekday); }
    bool appliesOn(const LocalDate& night) const {
        return start_ <= night && (!endInclusive_ || night <= *endInclusive_);
    }

    // {"rule_id", "property_id", "start", "end_inclusive", "weekend_iso_weekdays",
    //  "source": "local_user_configuration"}
    base::JsonObject toJson() const;

    friend bool operator==(const EffectiveWeekendRule&, const EffectiveWeekendRule&) = default;

private:
    EffectiveWeekendRule(QString ruleId, QString propertyId, LocalDate start,
                         std::optional<LocalDate> endInclusive, QList<int> weekendIsoWeekdays)
        : ruleId_(std::move(ruleId)),
          propertyId_(std::move(propertyId)),
          start_(start),
          endInclusive_(endInclusive),
          weekendIsoWeekdays_(std::move(weekendIsoWeekdays)) {}

    QString ruleId_;
    QString propertyId_;
    LocalDate start_;
    std::optional<LocalDate> endInclusive_;
    QList<int> weekendIsoWeekdays_;
};

}  // namespace corvel::engine
