#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"

#include <QStringList>

#include <expected>
#include <memory>

namespace corvel::data {
class PortfolioPersistenceGateway;
}

namespace corvel::workflows {

class ReplicaFamilyRegistryV1;

// Reads the whole replica of one portfolio out of the workspace database and proves it before
// anyone uses it. Opens no transaction: inside the caller's transaction on the gateway's
// connection it sees that transaction's state. Writes nothing; stateless.
class CanonicalReplicaCaptureV1 {
public:
    // The 94 shared tables, family after family.
    static const QStringList& tables();

    // Reads and then validates in a short-lived worker; the replica comes back with its digest,
    // bytes and counts computed. Fails as readSnapshot and validateSnapshot.
    static std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> capture(
        data::PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
        const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry);

    // The replica of a backup opened for reading only, as capture: its connection must answer
    // "PRAGMA query_only" with 1 and the database must hold no sync journal table ("bw_sync_*"),
    // else "portable_source_requires_read_only_backup" before any family is read.
    static std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> capturePortableSource(
        data::PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
        const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry);

    // Every registered family's capture, one after another, unvalidated. A family that is not
    // registered must hold no stored row of the portfolio, else
    // "replica_family_unregistered:<family>": taking it as empty would give a digest no other
    // device shares. Database failures are thrown as sqlite::SqliteError.
    static std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> readSnapshot(
        data::PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
        const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry);

    // The reference check, then every current change a valid wire change of a shared table with
    // a unit key of its own ("replica_capture_identity_collision"), then the current form
    // decoded again; the digest and counts are computed so that they travel with the replica.
    static std::expected<void, sync::SyncFailure> validateSnapshot(
        const CanonicalReplicaSnapshotV1& replica);
    // validateSnapshot in a short-lived worker that receives and returns a copy.
    static std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> validateInBackground(
        const CanonicalReplicaSnapshotV1& replica);
};

}  // namespace corvel::workflows
