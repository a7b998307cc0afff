#pragma once

#include "corvel_engine/stage_a/stage_a_commit_decision.h"
#include "corvel_engine/stage_a/stage_a_commit_observation.h"

#include <QString>

namespace corvel::engine {

// The last gate before a split is written: the preview must still be exactly
// what the allocator makes of its own request, and must have been computed from
// the expense and target as they are now.
class StageACommitContract {
public:
    StageACommitContract() = delete;

    // Operation "stage_a_commit_evaluate", no safe ids: `invalidCommitState` for an
    // idempotency key that is not a stable id, an observation that is not well
    // formed or a preview that is not what the allocator makes of its own request;
    // `stalePreview` for a preview of another expense revision, amount, target
    // snapshot or authority revision, input or version.
    static StageAResult<StageACommitDecision> evaluate(const StageACommitObservation& observation,
                                                       const QString& idempotencyKey,
                                                       const StageAAllocationPreview& preview);
};

}  // namespace corvel::engine
