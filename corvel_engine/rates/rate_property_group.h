#pragma once

#include "corvel_engine/rates/rate_analytics_failure.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// A group of listings whose nights are also shown together.
class RatePropertyGroup {
public:
    // `invalidRequest` under "rate_property_group_create" for a bad group id, a
    // bad property id or no property. The property ids are made canonical.
    static RateAnalyticsOutcome<RatePropertyGroup> create(const QString& groupId, bool nonAdditive,
                                                          const QList<QString>& propertyIds);

    const QString& groupId() const { return groupId_; }
    // Distinct, sorted by code unit, at least one.
    const QList<QString>& propertyIds() const { return propertyIds_; }
    bool nonAdditive() const { return nonAdditive_; }

    // {"group_id", "property_ids", "non_additive"}
    base::JsonObject toJson() const;

    friend bool operator==(const RatePropertyGroup&, const RatePropertyGroup&) = default;

private:
    RatePropertyGroup(QString groupId, QList<QString> propertyIds, bool nonAdditive)
        : groupId_(std::move(groupId)),
          propertyIds_(std::move(propertyIds)),
          nonAdditive_(nonAdditive) {}

    QString groupId_;
    QList<QString> propertyIds_;
    bool nonAdditive_;
};

}  // namespace corvel::engine
