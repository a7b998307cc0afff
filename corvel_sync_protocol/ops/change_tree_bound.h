#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

namespace corvel::sync {

// The size and depth bound of one internal semantic change: the bounded tree
// layout under "internal_semantic_change", written nowhere. Fails with "too_deep",
// "invalid_key", "aggregate_proof_capacity" or a leaf's canonical code.
ProtocolCheck validateBoundedTree(const CanonicalValue& change);

}  // namespace corvel::sync
