#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/core/types/domain_id.h"

#include <QString>

#include <optional>

namespace corvel::sync {

// The platform fee schedule of one listing on one booking platform, as the
// replica carries it: which fee rate (percent, as text) applies to bookings made
// before and on or after an optional change date.
class IncomeFeeSchedule {
public:
    IncomeFeeSchedule(domain::DomainId propertyId, domain::DomainId platformId,
                      QString earlierRatePercent, QString laterRatePercent,
                      std::optional<QString> changedOn, bool approximate, bool enabled);

    // Reads the seven keys; nullopt for a missing or mistyped value or an id that
    // is not a canonical DomainId. Does not check valid().
    static std::optional<IncomeFeeSchedule> fromJson(const base::JsonObject& json);

    // "property_id", "platform_id", "earlier_rate_percent", "later_rate_percent",
    // "changed_on" (null when absent), "approximate", "enabled", in this order.
    base::JsonObject toJson() const;

    // Both rates match ^\d{1,2}(?:\.\d{1,6})?$ (so they are below 100) and the
    // change date, when present, is a real calendar date.
    bool valid() const;

    const domain::DomainId& propertyId() const { return propertyId_; }
    const domain::DomainId& platformId() const { return platformId_; }
    const QString& earlierRatePercent() const { return earlierRatePercent_; }
    const QString& laterRatePercent() const { return laterRatePercent_; }
    const std::optional<QString>& changedOn() const { return changedOn_; }
    bool approximate() const { return approximate_; }
    bool enabled() const { return enabled_; }

    friend bool operator==(const IncomeFeeSchedule&, const IncomeFeeSchedule&) = default;

private:
    domain::DomainId propertyId_;
    domain::DomainId platformId_;
    QString earlierRatePercent_;
    QString laterRatePercent_;
    std::optional<QString> changedOn_;
    bool approximate_;
    bool enabled_;
};

}  // namespace corvel::sync
