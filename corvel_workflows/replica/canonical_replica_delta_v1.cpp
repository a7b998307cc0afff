#include "corvel_workflows/replica/canonical_replica_delta_v1.h"

#include "corvel_data/replica/shared_workspace_v1.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_workflows/replica/canonical_replica_references_v1.h"
#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::workflows {

namespace {

std::unexpected<sync::SyncFailure> deltaFailure(QString code) {
    return std::unexpected(sync::SyncFailure{std::move(code)});
}

// The entity and the "removal_key" digest of a change's key: what a removal proof matches.
ReplicaResultV1<QString> deltaRemovalKey(const sync::CanonicalMap& change) {
    const auto* entity = replicaTextV1(change, QStringLiteral("entity"));
    auto key = sync::contentDigest(u"removal_key", change.value(QStringLiteral("key")));
    if (entity == nullptr || !key) {
        return deltaFailure(key ? QStringLiteral("expected_object") : key.error().code);
    }
    return *entity + u':' + *key;
}

// Removed group roots must not be named by anything the current replica keeps.
ReplicaResultV1<void> deltaRemovedGroups(const CanonicalReplicaSnapshotV1& current,
                                         const CanonicalReplicaSnapshotV1& previous) {
    if (current.registry().find(QStringLiteral("workspace")) == nullptr) {
        return {};
    }
    const auto& now = current.family(QStringLiteral("workspace")).as<data::SharedWorkspaceV1>();
    const auto& before = previous.family(QStringLiteral("workspace")).as<data::SharedWorkspaceV1>();
    auto removals = now.scopes().groupRemovalsSince(before.scopes());
    if (!removals) {
        return std::unexpected(removals.error());
    }
    QSet<QString> groups;
    for (const auto& removal : *removals) {
        if (removal.removed().kind() == data::SharedScopeKind::groupRoot) {
            groups.insert(removal.removed().keyId().text());
        }
    }
    return CanonicalReplicaReferencesV1::requireUnreferencedGroups(current, groups);
}

}  // namespace

std::expected<sync::CanonicalList, sync::SyncFailure> CanonicalReplicaDeltaV1::changesSince(
    const CanonicalReplicaSnapshotV1& current, const CanonicalReplicaSnapshotV1& previous,
    bool reconstruction) {
    if (current.portfolioId() != previous.portfolioId()) {
        return deltaFailure(QStringLiteral("wrong_replica_portfolio"));
    }
    for (const auto& family : current.registry().families()) {
        if (previous.registry().find(family.name) == nullptr) {
            return std::unexpected(ReplicaFamilyRegistryV1::unregistered(family.name));
        }
    }
    if (auto groups = deltaRemovedGroups(current, previous); !groups) {
        return std::unexpected(groups.error());
    }

    // Categories go first: their history is never cut, which decides before any family's own
    // rule. The order of the rest does not matter, the result is sorted by unit key.
    QList<const ReplicaFamilyV1*> order;
    for (const auto& family : current.registry().families()) {
        if (family.name == u"categories") {
            order.prepend(&family);
        } else {
            order.append(&family);
        }
    }
    sync::CanonicalList gathered;
    for (const auto* entry : order) {
        const auto& family = *entry;
        auto changes = family.changesSince(current.family(family.name),
                                           previous.family(family.name), reconstruction);
        if (!changes) {
            return std::unexpected(changes.error());
        }
        gathered.append(*changes);
    }

    // Removal proofs: a deletion its family did not prove carries the previous "set" change of
    // its unit, which the receiving device needs to undo it.
    QSet<QString> proven;
    for (const auto& change : gathered) {
        const auto& map = *change.toObject();
        if (const auto* unit = replicaTextV1(map, QStringLiteral("unit"));
            unit && *unit == u"removal") {
            auto key = deltaRemovalKey(map);
            if (!key) {
                return std::unexpected(key.error());
            }
            proven.insert(*key);
        }
    }
    QHash<QString, sync::CanonicalValue> previousByUnit;
    const auto previousChanges = previous.currentChanges();
    if (!previousChanges) {
        return std::unexpected(previousChanges.error());
    }
    sync::CanonicalList proofs;
    for (const auto& change : gathered) {
        const auto& map = *change.toObject();
        const auto* action = replicaTextV1(map, QStringLiteral("action"));
        if (action == nullptr || *action != u"delete") {
            continue;
        }
        auto key = deltaRemovalKey(map);
        if (!key) {
            return std::unexpected(key.error());
        }
        if (proven.contains(*key)) {
            continue;
        }
        if (previousByUnit.isEmpty()) {
            for (const auto& earlier : *previousChanges) {
                previousByUnit.insert(sync::changeUnitKey(*earlier.toObject()).value(), earlier);
            }
        }
        auto unit = sync::changeUnitKey(map);
        if (!unit) {
            return deltaFailure(unit.error().code);
        }
        const auto original = previousByUnit.constFind(*unit);
        const auto* originalAction =
            original == previousByUnit.cend()
                ? nullptr
                : replicaTextV1(*original->toObject(), QStringLiteral("action"));
        if (originalAction == nullptr || *originalAction != u"set") {
            return deltaFailure(QStringLiteral("replica_removal_original_missing"));
        }
        proofs.append(sync::CanonicalMap{
            {QStringLiteral("entity"), map.value(QStringLiteral("entity"))},
            {QStringLiteral("key"), map.value(QStringLiteral("key"))},
            {QStringLiteral("unit"), QStringLiteral("removal")},
            {QStringLiteral("action"), QStringLiteral("set")},
            {QStringLiteral("value"),
             sync::CanonicalMap{{QStringLiteral("codec_version"), QStringLiteral("1")},
                                {QStringLiteral("previous"), *original}}},
            {QStringLiteral("blobs"), sync::CanonicalList{}}});
    }
    gathered.append(proofs);

    QList<std::pair<QString, sync::CanonicalValue>> keyed;
    keyed.reserve(gathered.size());
    for (const auto& change : gathered) {
        auto frozen = sync::freezeCanonical(change);
        if (!frozen) {
            return deltaFailure(frozen.error().code);
        }
        auto unit = sync::changeUnitKey(*frozen->toObject());
        if (!unit) {
            return deltaFailure(unit.error().code);
        }
        keyed.append({std::move(*unit), std::move(*frozen)});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sync::CanonicalList sorted;
    sorted.reserve(keyed.size());
    for (qsizetype i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed.at(i).first == keyed.at(i - 1).first) {
            return deltaFailure(QStringLiteral("replica_delta_identity_collision"));
        }
        sorted.append(std::move(keyed[i].second));
    }
    return sorted;
}

}  // namespace corvel::workflows
