#pragma once

#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_workflows/replica/replica_family_v1.h"

#include <QList>
#include <QSet>
#include <QString>

#include <expected>

namespace corvel::workflows {

class CanonicalReplicaSnapshotV1;

// Proves that a replica is closed under its references: every record has one identity, every
// non-null catalogued reference finds exactly one target inside the replica, and the facts that
// no single family can check hold. Pure and stateless; every failure is a sync::SyncFailure code.
class CanonicalReplicaReferencesV1 {
public:
    // One record per row of the replica, family by family; their number must equal the sum of
    // the table record counts ("replica_reference_record_coverage").
    static std::expected<QList<ReplicaReferenceRecordV1>, sync::SyncFailure> records(
        const CanonicalReplicaSnapshotV1& replica);

    // In this order, the first broken rule deciding: "replica_settings_comparison_missing",
    // "expense_link_source_not_observed", "replica_reference_identity_collision",
    // "replica_reference_target_collision", "replica_reference_missing:<table>:<columns>",
    // "replica_reference_column_missing:<table>:<columns>", the reimbursement sources
    // ("replica_reimbursement_source_key", the source key's own format code,
    // "replica_reimbursement_source_scope", "replica_reimbursement_source_missing"),
    // "replica_listing_platform_slot_conflict".
    static std::expected<void, sync::SyncFailure> validate(
        const CanonicalReplicaSnapshotV1& replica);

    // "scope_removal_references_remain" when a record other than an audit event still names one
    // of the groups in a column ending in "_id" or "_json" (other than "id" and "portfolio_id"),
    // looking into JSON texts, lists and maps to any depth.
    static std::expected<void, sync::SyncFailure> requireUnreferencedGroups(
        const CanonicalReplicaSnapshotV1& replica, const QSet<QString>& groupIds);
};

}  // namespace corvel::workflows
