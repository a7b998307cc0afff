#pragma once

#include "brimwell_desktop/trust/device_identity.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QList>

#include <memory>
#include <optional>

namespace brimwell::desktop::trust {

class VerifiedMembership;

// The desktop's trust state at one read of the vault: its identity, the
// verified membership (none before enrollment) and the candidate identity of a
// rotating enrollment.
struct TrustSnapshot {
    DeviceIdentity identity;
    std::shared_ptr<const VerifiedMembership> membership;
    std::optional<DeviceIdentity> candidate;

    // A membership holds the identity's device as an active member.
    bool locallyAdmitted() const;
    // When locally admitted, the active members in record order without the
    // desktop itself; otherwise none.
    QList<corvel::sync::CanonicalMap> trustedPeers() const;
};

}  // namespace brimwell::desktop::trust
