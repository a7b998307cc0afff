#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace corvel::workflows {

class ReplicaFamilyRegistryV1;

// Turns the current form of a replica back into the replica and proves the input was exactly
// that form: the rebuilt replica's changes must have the input's canonical bytes one by one.
// Pure; a failure leaves nothing behind.
class CanonicalReplicaDecodingV1 {
public:
    // The replica of `changes`, given in any order; `canonicalRecords`, when given, are the bytes
    // each change arrived as, in the same order. Fails with "noncanonical_replica_content",
    // "invalid_replica_content_identity" (a table outside the replica, a unit twice),
    // "replica_family_unregistered:<family>" (a change of a family this build cannot read),
    // "wrong_replica_portfolio", the wire check's and the families' codes, and the reference
    // check's. The result is validated.
    static std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> decodeCurrent(
        const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry,
        const domain::DomainId& portfolioId, const sync::CanonicalList& changes,
        const std::optional<QList<QByteArray>>& canonicalRecords = std::nullopt);

    // The replica of records that each hold the canonical JSON of one change, read strictly
    // (bytes that do not re-encode to themselves fail with the canonical reader's code, a record
    // that is no object "expected_object"); its digest must be `expectedDigest`
    // ("replica_snapshot_transport_mismatch").
    static std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> decodeCurrentBytes(
        const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry,
        const domain::DomainId& portfolioId, const QList<QByteArray>& records,
        const QString& expectedDigest);
    // The same for records given as lists of integers, one byte each; an element outside 0..255
    // is no byte ("invalid_bytes").
    static std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> decodeCurrentBytes(
        const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry,
        const domain::DomainId& portfolioId, const QList<QList<int>>& records,
        const QString& expectedDigest);
};

}  // namespace corvel::workflows
