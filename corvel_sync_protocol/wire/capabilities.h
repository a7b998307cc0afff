#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QStringList>

namespace corvel::sync {

// The features of a session: both hello bodies must be valid "hello" bodies, and
// each side must offer everything the other requires ("incompatible_capabilities").
// Returns the names both offer, in the order of this side's own list.
ProtocolResult<QStringList> negotiateCapabilities(const CanonicalValue& ownHello,
                                                  const CanonicalValue& peerHello);

}  // namespace corvel::sync
