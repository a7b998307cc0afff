#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/income/income_fee_preference.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>

namespace corvel::data {

// A dated fee rate of one listing on one booking platform as a replica configuration value of
// the entity "income_fee_preferences": the rate applies to bookings made from "booked_from" on.
// Its key is {portfolio_id, property_id, platform_id, booked_from}. Immutable.
class SharedFeePreferenceV1 {
public:
    // Reads the value map {"version": "1", "portfolio_id", "property_id", "platform_id",
    // "booked_from", "rate_percent", "updated_at"}: ids, a calendar date, a rate of one or two
    // digits with an optional point and one to six digits below 100, and a canonical instant.
    // Any breach is "invalid_shared_fee_preference".
    static std::expected<SharedFeePreferenceV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& map);

    sync::CanonicalMap key() const;
    sync::CanonicalMap content() const;

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    domain::IncomeFeePreference preference() const {
        return domain::IncomeFeePreference{propertyId_, platformId_, bookedFrom_, ratePercent_};
    }
    const domain::Instant& updatedAt() const { return updatedAt_; }

    friend bool operator==(const SharedFeePreferenceV1&, const SharedFeePreferenceV1&) = default;

private:
    SharedFeePreferenceV1(domain::DomainId portfolioId, domain::DomainId propertyId,
                          domain::DomainId platformId, QString bookedFrom, QString ratePercent,
                          domain::Instant updatedAt);

    domain::DomainId portfolioId_;
    domain::DomainId propertyId_;
    domain::DomainId platformId_;
    QString bookedFrom_;
    QString ratePercent_;
    domain::Instant updatedAt_;
};

}  // namespace corvel::data
