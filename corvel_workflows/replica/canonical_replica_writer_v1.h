#pragma once

#include "corvel_workflows/replica/canonical_replica_removals_v1.h"
#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"

namespace corvel::data {
class PortfolioPersistenceGateway;
class SyncTransaction;
}  // namespace corvel::data

namespace corvel::workflows {

// Writes one whole replica into the workspace database inside the caller's open transaction,
// family by family in a fixed nesting (a family on which others depend runs them where its own
// rows allow), and proves the result by capturing it back. Holds no SQL and no state.
class CanonicalReplicaWriterV1 {
public:
    // Returns the replica captured back after the writes, whose digest is the input's. Throws
    // sync::SyncFailure: "transaction_ended", "wrong_projection_owner", the codes of the
    // replica's validation, "scope_removal_references_remain" (a removed group still named by
    // the target), "replica_family_unregistered:<family>" (removals, or rows to write, for a
    // family this build cannot write), the families' own codes, and
    // "complete_replica_materialization_mismatch". Nothing is written before the checks pass;
    // after a failure the caller rolls its transaction back.
    static CanonicalReplicaSnapshotV1 materialize(data::PortfolioPersistenceGateway& gateway,
                                                  data::SyncTransaction& transaction,
                                                  const CanonicalReplicaSnapshotV1& snapshot,
                                                  const CanonicalReplicaRemovalsV1& removals = {});
};

}  // namespace corvel::workflows
