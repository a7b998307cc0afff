#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>

namespace corvel::workflows {

// Whether two lists of change maps hold the same units with the same content, in any order.
// Fails with "replica_replay_duplicate_unit" when either list names one unit twice, and with
// "replica_replay_noncanonical_transition" when the lists differ in a unit or in its content.
// A change that has no unit key fails with the protocol's own code for it.
std::expected<void, sync::SyncFailure> sameChanges(const sync::CanonicalList& expected,
                                                   const sync::CanonicalList& actual);

}  // namespace corvel::workflows
