#pragma once

#include "corvel_domain/core/domain_id.h"

#include <QString>

namespace corvel::domain {

// A remembered fee rate for bookings made from bookedFrom on. Portfolio, listing, platform and
// bookedFrom identify it; saving another rate for the same four replaces the rate.
struct IncomeFeePreference {
    const DomainId propertyId;
    const DomainId platformId;
    const QString bookedFrom;
    const QString ratePercent;

    friend bool operator==(const IncomeFeePreference&, const IncomeFeePreference&) = default;
};

}  // namespace corvel::domain
