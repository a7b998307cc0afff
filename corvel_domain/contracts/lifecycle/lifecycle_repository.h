#pragma once

#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"
#include "corvel_domain/contracts/persistence/lifecycle_result.h"

namespace corvel::domain {

// The two steps of archiving, restoring, deleting, remapping or reassigning a configuration
// record. Implemented over the workspace database; every answer is a result, never a throw.
class LifecycleRepository {
public:
    virtual ~LifecycleRepository() = default;

    // What refers to the entity, what blocks the operation and the fingerprint of that state.
    // notFound "lifecycle_entity_not_found" for a missing entity, invalidInput
    // "lifecycle_preview_invalid" for a command failing its field checks, persistence (or
    // cancelled) "lifecycle_persistence_failed" for database errors.
    virtual LifecycleResult<LifecycleImpactPreview> preview(
        const LifecyclePreviewCommand& command) = 0;

    // Applies a confirmed preview. stalePreview "lifecycle_preview_stale" when the state moved
    // on since the preview, conflict "lifecycle_idempotency_conflict" for a reused key with
    // other content, referencesRemain or conflict for a blocking code (see
    // lifecycle_failures::blocked), and the persistence failures of preview.
    virtual LifecycleResult<LifecycleCommitRecord> commit(
        const LifecycleCommitCommand& command) = 0;
};

}  // namespace corvel::domain
