#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_workflows/replica/replica_family_value_v1.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <memory>

namespace corvel::workflows {

class ReplicaFamilyRegistryV1;

// The record count of one table among a replica's current changes.
struct ReplicaTableCountV1 {
    QString table;
    std::int64_t records = 0;

    friend bool operator==(const ReplicaTableCountV1&, const ReplicaTableCountV1&) = default;
};

// The whole shared dataset of one portfolio: one value per registered record family. Its current
// form is the sorted list of changes that create every record from nothing, and its current
// digest is the one fingerprint two devices compare. Immutable: the derived members are computed
// once, on first use, from whichever thread reads them first, and copies share them.
class CanonicalReplicaSnapshotV1 {
public:
    // One value for every family of the registry, keyed by family name; checks nothing else.
    // Throws std::invalid_argument for a missing value or one of an unregistered family.
    CanonicalReplicaSnapshotV1(domain::DomainId portfolioId,
                               std::shared_ptr<const ReplicaFamilyRegistryV1> registry,
                               QHash<QString, ReplicaFamilyValueV1> families);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const ReplicaFamilyRegistryV1& registry() const { return *registry_; }
    const std::shared_ptr<const ReplicaFamilyRegistryV1>& sharedRegistry() const {
        return registry_;
    }
    // The family's value; throws std::invalid_argument for an unregistered family.
    const ReplicaFamilyValueV1& family(const QString& name) const;

    // Every family's changes, each frozen, sorted by unit key in code-unit order. Fails with a
    // family's own code, or with the protocol's code for a change that has no canonical form.
    std::expected<sync::CanonicalList, sync::SyncFailure> currentChanges() const;
    // Every table of the registered families in their order, with the number of distinct keys
    // among the current changes (0 when none). A change of a table outside them fails
    // ("invalid_replica_content_identity", or the unregistered family's name).
    std::expected<QList<ReplicaTableCountV1>, sync::SyncFailure> tableRecordCounts() const;
    // The canonical bytes of each current change, in order.
    std::expected<QList<QByteArray>, sync::SyncFailure> currentBytes() const;
    // Lower-case hex SHA-256 of "brimwell-sync/1/canonical_replica_current\n" and the canonical
    // JSON of {"changes", "portfolio_id", "tables": all 94 shared tables sorted}, streamed change
    // by change so that only each change is bounded in size.
    std::expected<QString, sync::SyncFailure> currentDigest() const;

    // Proves the current form once by decoding it again (the codes of decoding); later calls
    // return at once. Fixes the bytes the digest is computed from.
    std::expected<void, sync::SyncFailure> validateCurrent() const;
    // Whether the current form was proven by decoding it.
    bool validated() const;
    // Marks the replica validated with the bytes decoding proved (used by decoding only).
    void markValidated(QList<QByteArray> bytes) const;

private:
    struct Derived;

    domain::DomainId portfolioId_;
    std::shared_ptr<const ReplicaFamilyRegistryV1> registry_;
    QHash<QString, ReplicaFamilyValueV1> families_;
    std::shared_ptr<Derived> derived_;
};

}  // namespace corvel::workflows
