#pragma once

#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_workflows/replica/replica_family_v1.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace corvel::workflows {

// The record families a build can read and write, among the 25 of the catalogue. The core works
// through it: a family that is not registered is never taken as empty, since an empty family
// gives a digest no other device shares; whatever needs it is refused, naming it. Immutable.
class ReplicaFamilyRegistryV1 {
public:
    // Throws std::invalid_argument for a name outside the catalogue or registered twice.
    explicit ReplicaFamilyRegistryV1(QList<ReplicaFamilyV1> families);

    // The registered families in catalogue order.
    const QList<ReplicaFamilyV1>& families() const { return families_; }
    // The tables of the registered families, in catalogue order.
    const QStringList& tables() const { return tables_; }

    const ReplicaFamilyV1* find(const QString& family) const;
    // The family, or "replica_family_unregistered:" followed by its name.
    std::expected<const ReplicaFamilyV1*, sync::SyncFailure> require(const QString& family) const;
    // The registered family carrying the table: "invalid_replica_content_identity" for a table
    // outside the replica, "replica_family_unregistered:<family>" for a family not registered.
    std::expected<const ReplicaFamilyV1*, sync::SyncFailure> requireTable(
        const QString& table) const;

    // The failure that names an unregistered family.
    static sync::SyncFailure unregistered(const QString& family);

private:
    QList<ReplicaFamilyV1> families_;
    QStringList tables_;
    QHash<QString, qsizetype> index_;
};

}  // namespace corvel::workflows
