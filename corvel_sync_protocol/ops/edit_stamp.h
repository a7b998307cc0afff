#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

namespace corvel::sync {

class ProtocolOperation;

// The total order of operations on one unit: edit clock millis, then counter
// (both numerically; a batch member's edit clock is its batch's), then origin by
// UTF-16 code unit, then sequence. Negative, zero or positive; zero only for one
// stamp, origin and sequence.
int compareEditStamp(const ProtocolOperation& a, const ProtocolOperation& b);

// Orders two clock objects by "millis", then "counter": -1, 0 or 1. Fails with
// the decimal codes when a field cannot be read.
ProtocolResult<int> compareClock(const CanonicalMap& a, const CanonicalMap& b);

}  // namespace corvel::sync
