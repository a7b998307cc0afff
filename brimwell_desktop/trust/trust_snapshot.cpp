#include "brimwell_desktop/trust/trust_snapshot.h"

#include "brimwell_desktop/trust/membership_verifier.h"

namespace brimwell::desktop::trust {

using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

bool TrustSnapshot::locallyAdmitted() const {
    if (!membership) {
        return false;
    }
    const CanonicalMap* member = membership->member(identity.device);
    return member != nullptr && member->value(QStringLiteral("state")) == CanonicalValue("active");
}

QList<CanonicalMap> TrustSnapshot::trustedPeers() const {
    QList<CanonicalMap> peers;
    if (!locallyAdmitted()) {
        return peers;
    }
    for (const CanonicalMap& member : membership->members()) {
        if (member.value(QStringLiteral("state")) == CanonicalValue("active") &&
            member.value(QStringLiteral("device")) != CanonicalValue(identity.device)) {
            peers.append(member);
        }
    }
    return peers;
}

}  // namespace brimwell::desktop::trust
