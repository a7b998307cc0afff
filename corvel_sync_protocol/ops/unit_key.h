#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

namespace corvel::sync {

// The record unit a change touches: contentDigest("unit_key", {entity, key, unit}).
// Two changes with one unit key write the same unit.
ProtocolResult<QString> changeUnitKey(const CanonicalMap& change);

}  // namespace corvel::sync
