#include "corvel_engine/stage_a/stage_a_commit_contract.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/stage_a/stage_a_allocator.h"

namespace corvel::engine {

namespace {

constexpr const char* kStageACommitOperation = "stage_a_commit_evaluate";

// Both fingerprints are plain digests that anyone can recompute, so they bind the
// preview to its request only against accidents. What makes an edited preview
// unacceptable is that the allocator, run again on the preview's own request,
// must give exactly the same text; the split is linear in the listings, so this
// costs no more than the preview did.
bool previewIsInternallyValid(const StageAAllocationPreview& preview) {
    const StageAAllocationRequest& request = preview.request();
    if (request.method() != StageAAllocationMethod::buildingArea &&
        preview.privateExcludedAmount()) {
        return false;
    }
    if (preview.inputFingerprint() != base::Sha256::hexDigest(request.toCanonicalJson()) ||
        preview.fingerprint() != preview.computeFingerprint()) {
        return false;
    }
    base::BigInteger accounted;
    for (const StageAShare& share : preview.shares()) {
        accounted += share.finalShare().bigMinorUnits();
    }
    if (preview.retainedAmount()) {
        accounted += preview.retainedAmount()->bigMinorUnits();
    }
    if (preview.privateExcludedAmount()) {
        accounted += preview.privateExcludedAmount()->bigMinorUnits();
    }
    if (accounted != request.originalAmount().bigMinorUnits()) {
        return false;
    }
    const StageAResult<StageAAllocationPreview> recomputed = StageAAllocator::preview(request);
    return recomputed && recomputed->toCanonicalJson() == preview.toCanonicalJson();
}

bool previewMatchesObservation(const StageAAllocationPreview& preview,
                               const StageACommitObservation& observation) {
    const StageAAllocationRequest& request = preview.request();
    return observation.originalExpenseId() == request.originalExpenseId() &&
           observation.sourceRevision() == request.sourceRevision() &&
           observation.originalAmount() == request.originalAmount() &&
           observation.targetSnapshotId() == request.targetSnapshot().snapshotId() &&
           observation.targetAuthorityRevision() == request.targetSnapshot().authorityRevision() &&
           observation.inputFingerprint() == preview.inputFingerprint() &&
           observation.calculationVersion() == request.calculationVersion();
}

}  // namespace

StageAResult<StageACommitDecision> StageACommitContract::evaluate(
    const StageACommitObservation& observation, const QString& idempotencyKey,
    const StageAAllocationPreview& preview) {
    if (!isStableFinanceId(idempotencyKey) || !observation.isWellFormed() ||
        !previewIsInternallyValid(preview)) {
        return stageARejected(StageAFailureCode::invalidCommitState, kStageACommitOperation);
    }
    if (!previewMatchesObservation(preview, observation)) {
        return stageARejected(StageAFailureCode::stalePreview, kStageACommitOperation);
    }
    return StageACommitDecision(StageACommitAction::commitNew, idempotencyKey, preview);
}

}  // namespace corvel::engine
