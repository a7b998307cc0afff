#pragma once

#include "corvel_engine/stage_a/stage_a_allocation_preview.h"

namespace corvel::engine {

// Splits a validated request into exact integer lines by largest remainder, or
// keeps it shared, and fingerprints the result. The same request always gives
// the same preview byte for byte, which is what lets a commit verify it again.
class StageAAllocator {
public:
    StageAAllocator() = delete;

    // Refusals guard invariants a created request already holds: an engine refusal
    // (`apportionmentRejected` under "stage_a_apportion" [engine code], or under
    // "stage_a_building_apportion"), lines that do not add up
    // (`reconciliationMismatch`, "stage_a_preview").
    static StageAResult<StageAAllocationPreview> preview(const StageAAllocationRequest& request);
};

}  // namespace corvel::engine
