#pragma once

#include "corvel_data/replica/group_scope_removal_v1.h"
#include "corvel_data/replica/shared_scope_snapshot_v1.h"
#include "corvel_domain/core/domain_id.h"

#include <QList>

#include <functional>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Writes a scope snapshot of one portfolio into the workspace database, so that its listings,
// groups, memberships and their extension rows become exactly the snapshot. It never deletes a
// listing or a membership, never reopens or moves the end of a closed membership, and deletes a
// group (its metadata row goes by cascade) only when a matching removal was given and nothing
// refers to the group any more. Stateless.
class SharedScopeWriterV1 {
public:
    // Inside the caller's open transaction on the gateway's database. Everything is checked
    // before the first write: the removals given against the stored rows, the removals the
    // target requires, identities and closed memberships, ids held by another portfolio. Then
    // listings and groups are inserted or updated unarchived, memberships closed and inserted,
    // every extension row upserted, and `dependents` runs while every listing and group of the
    // target exists and is unarchived; only after it are removed groups deleted and archive
    // instants stamped, and a fresh capture must equal the target.
    //
    // Throws sync::SyncFailure: "transaction_ended", "wrong_projection_owner",
    // "wrong_scope_portfolio", "duplicate_scope_removal", "scope_removal_requires_rebase",
    // "scope_removal_requires_tombstone", "scope_identity_changed",
    // "membership_history_requires_rebase", "scope_identity_collision",
    // "scope_removal_references_remain" or "scope_materialization_mismatch"; and whatever the
    // capture, the database or `dependents` raises. The caller then rolls the transaction back.
    void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                     const domain::DomainId& portfolioId, const SharedScopeSnapshotV1& target,
                     const std::function<void()>& dependents,
                     const QList<GroupScopeRemovalV1>& removals) const;
};

}  // namespace corvel::data
