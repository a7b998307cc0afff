#include "corvel_workflows/replica/replica_families_v1.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>

namespace corvel::workflows {

ReplicaResultV1<QList<sync::CanonicalList>> replicaRecordGroupsV1(
    const sync::CanonicalList& changes) {
    QList<sync::CanonicalList> groups;
    QHash<QString, qsizetype> index;
    for (const auto& change : changes) {
        const auto* map = change.toObject();
        if (map == nullptr) {
            return std::unexpected(sync::SyncFailure{QStringLiteral("expected_object")});
        }
        auto identity = sync::contentDigest(
            u"replica_record_identity",
            sync::CanonicalMap{{QStringLiteral("entity"), map->value(QStringLiteral("entity"))},
                               {QStringLiteral("key"), map->value(QStringLiteral("key"))}});
        if (!identity) {
            return std::unexpected(sync::SyncFailure{identity.error().code});
        }
        const auto found = index.constFind(*identity);
        if (found == index.cend()) {
            index.insert(*identity, groups.size());
            groups.append(sync::CanonicalList{change});
        } else {
            groups[*found].append(change);
        }
    }
    return groups;
}

sync::CanonicalList replicaTableChangesV1(const sync::CanonicalList& changes,
                                          const QString& table) {
    sync::CanonicalList selected;
    for (const auto& change : changes) {
        const auto* map = change.toObject();
        const auto* entity =
            map == nullptr ? nullptr : replicaTextV1(*map, QStringLiteral("entity"));
        if (entity != nullptr && *entity == table) {
            selected.append(change);
        }
    }
    return selected;
}

std::shared_ptr<const ReplicaFamilyRegistryV1> availableReplicaFamiliesV1() {
    static const auto registry =
        std::make_shared<const ReplicaFamilyRegistryV1>(QList<ReplicaFamilyV1>{
            workspaceReplicaFamilyV1(), incomeReplicaFamilyV1(), importReplicaFamilyV1(),
            reimbursementReplicaFamilyV1(), expenseReplicaFamilyV1(), mortgageReplicaFamilyV1(),
            incomeDefaultReplicaFamilyV1(), metricTargetReplicaFamilyV1(),
            categoryReplicaFamilyV1()});
    return registry;
}

ReplicaResultV1<ReplicaReferenceRecordV1> replicaReferenceRecordV1(
    const sync::CanonicalMap& change, const sync::CanonicalMap& content) {
    const auto* entity = replicaTextV1(change, QStringLiteral("entity"));
    const auto* key = replicaObjectV1(change, QStringLiteral("key"));
    if (entity == nullptr || key == nullptr) {
        return std::unexpected(sync::SyncFailure{QStringLiteral("expected_object")});
    }
    return ReplicaReferenceRecordV1{*entity, *key, content};
}

}  // namespace corvel::workflows
