#pragma once

#include "corvel_engine/nightly/nightly_allocation.h"

namespace corvel::engine {

// Splits a stay's accommodation total into one line per night: exact nights keep
// their amounts and the rest of the total is spread over the other nights in
// whole minor units, the earliest nights taking the leftover units, so that the
// lines always add up to the total. Pure: the same request gives the same lines,
// ids and fingerprint.
class NightlyAllocationEngine {
public:
    NightlyAllocationEngine() = delete;

    // Operation "nightly_allocation_calculate": `reconciliationMismatch`
    // [stay id] when exact lines cover every night but do not add up to the
    // total; `overflow` [stay id] when the remainder or a share leaves the
    // 64-bit range; `calculationVersionMismatch` without the apportionment version.
    static NightlyAllocationResult<NightlyAllocation> calculate(
        const NightlyAllocationRequest& request);
};

}  // namespace corvel::engine
