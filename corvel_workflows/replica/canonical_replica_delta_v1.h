#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>

namespace corvel::workflows {

class CanonicalReplicaSnapshotV1;

// The canonical changes that turn a previous replica of a portfolio into the current one, family
// by family, with a removal proof for every deletion its family does not prove itself, sorted by
// unit key. Reads no database: both replicas are complete values.
class CanonicalReplicaDeltaV1 {
public:
    // Fails "wrong_replica_portfolio", "replica_family_unregistered:<family>" (a family of the
    // current replica that the previous one lacks), "scope_removal_references_remain" (a removed
    // group still named), "replica_removal_original_missing" (a deletion without its previous
    // "set" change), "replica_delta_identity_collision" (two changes of one unit), or with a
    // family's own code. `reconstruction` is handed to the expense family only.
    static std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const CanonicalReplicaSnapshotV1& current, const CanonicalReplicaSnapshotV1& previous,
        bool reconstruction = false);
};

}  // namespace corvel::workflows
