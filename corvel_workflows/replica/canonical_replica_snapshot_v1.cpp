#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_workflows/replica/canonical_replica_decoding_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"
#include "corvel_workflows/replica/replica_family_catalogue_v1.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace corvel::workflows {

namespace {

sync::SyncFailure snapshotFailure(const sync::ProtocolFormatError& error) {
    return sync::SyncFailure{error.code};
}

// The JSON list of every shared table sorted by code unit, the same for every replica.
const QByteArray& snapshotSortedTablesJson() {
    static const QByteArray bytes = [] {
        QStringList sorted = replicaTablesV1();
        std::sort(sorted.begin(), sorted.end());
        sync::CanonicalList list;
        for (const auto& table : sorted) {
            list.append(table);
        }
        return sync::canonicalBytes(list).value();
    }();
    return bytes;
}

}  // namespace

struct CanonicalReplicaSnapshotV1::Derived {
    std::once_flag changesOnce;
    std::expected<sync::CanonicalList, sync::SyncFailure> changes;
    std::once_flag bytesOnce;
    std::expected<QList<QByteArray>, sync::SyncFailure> bytes;
    std::once_flag countsOnce;
    std::expected<QList<ReplicaTableCountV1>, sync::SyncFailure> counts;
    std::once_flag digestOnce;
    std::expected<QString, sync::SyncFailure> digest;
    std::atomic<bool> validated{false};
};

CanonicalReplicaSnapshotV1::CanonicalReplicaSnapshotV1(
    domain::DomainId portfolioId, std::shared_ptr<const ReplicaFamilyRegistryV1> registry,
    QHash<QString, ReplicaFamilyValueV1> families)
    : portfolioId_(std::move(portfolioId)),
      registry_(std::move(registry)),
      families_(std::move(families)),
      derived_(std::make_shared<Derived>()) {
    if (registry_ == nullptr || families_.size() != registry_->families().size()) {
        throw std::invalid_argument("a replica holds one value per registered family");
    }
    for (const auto& family : registry_->families()) {
        const auto found = families_.constFind(family.name);
        if (found == families_.cend() || found->empty()) {
            throw std::invalid_argument("a replica holds one value per registered family");
        }
    }
}

const ReplicaFamilyValueV1& CanonicalReplicaSnapshotV1::family(const QString& name) const {
    const auto found = families_.constFind(name);
    if (found == families_.cend()) {
        throw std::invalid_argument("replica family not registered");
    }
    return *found;
}

std::expected<sync::CanonicalList, sync::SyncFailure> CanonicalReplicaSnapshotV1::currentChanges()
    const {
    std::call_once(derived_->changesOnce, [this] {
        derived_->changes = [this]() -> std::expected<sync::CanonicalList, sync::SyncFailure> {
            QList<std::pair<QString, sync::CanonicalValue>> keyed;
            for (const auto& family : registry_->families()) {
                auto changes = family.currentChanges(families_.value(family.name));
                if (!changes) {
                    return std::unexpected(changes.error());
                }
                for (const auto& change : *changes) {
                    const auto* map = change.toObject();
                    if (map == nullptr) {
                        return std::unexpected(
                            sync::SyncFailure{QStringLiteral("expected_object")});
                    }
                    auto unit = sync::changeUnitKey(*map);
                    if (!unit) {
                        return std::unexpected(snapshotFailure(unit.error()));
                    }
                    auto frozen = sync::freezeCanonical(change);
                    if (!frozen) {
                        return std::unexpected(snapshotFailure(frozen.error()));
                    }
                    keyed.append({std::move(*unit), std::move(*frozen)});
                }
            }
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            sync::CanonicalList sorted;
            sorted.reserve(keyed.size());
            for (auto& entry : keyed) {
                sorted.append(std::move(entry.second));
            }
            return sorted;
        }();
    });
    return derived_->changes;
}

std::expected<QList<QByteArray>, sync::SyncFailure> CanonicalReplicaSnapshotV1::currentBytes()
    const {
    std::call_once(derived_->bytesOnce, [this] {
        derived_->bytes = [this]() -> std::expected<QList<QByteArray>, sync::SyncFailure> {
            const auto changes = currentChanges();
            if (!changes) {
                return std::unexpected(changes.error());
            }
            QList<QByteArray> bytes;
            bytes.reserve(changes->size());
            for (const auto& change : *changes) {
                auto encoded = sync::canonicalBytes(change);
                if (!encoded) {
                    return std::unexpected(snapshotFailure(encoded.error()));
                }
                bytes.append(std::move(*encoded));
            }
            return bytes;
        }();
    });
    return derived_->bytes;
}

std::expected<QList<ReplicaTableCountV1>, sync::SyncFailure>
CanonicalReplicaSnapshotV1::tableRecordCounts() const {
    std::call_once(derived_->countsOnce, [this] {
        derived_->counts =
            [this]() -> std::expected<QList<ReplicaTableCountV1>, sync::SyncFailure> {
            const auto changes = currentChanges();
            if (!changes) {
                return std::unexpected(changes.error());
            }
            QHash<QString, QSet<QString>> keys;
            for (const auto& table : registry_->tables()) {
                keys.insert(table, {});
            }
            for (const auto& change : *changes) {
                const auto* map = change.toObject();
                const QString entity = replicaTextV1(*map, QStringLiteral("entity")) != nullptr
                                           ? *replicaTextV1(*map, QStringLiteral("entity"))
                                           : QString();
                auto set = keys.find(entity);
                if (set == keys.end()) {
                    auto family = registry_->requireTable(entity);
                    return std::unexpected(family ? sync::SyncFailure{QStringLiteral(
                                                        "invalid_replica_content_identity")}
                                                  : family.error());
                }
                auto digest = sync::contentDigest(u"record_key", map->value(QStringLiteral("key")));
                if (!digest) {
                    return std::unexpected(snapshotFailure(digest.error()));
                }
                set->insert(*digest);
            }
            QList<ReplicaTableCountV1> counts;
            for (const auto& table : registry_->tables()) {
                counts.append({table, keys.value(table).size()});
            }
            return counts;
        }();
    });
    return derived_->counts;
}

std::expected<QString, sync::SyncFailure> CanonicalReplicaSnapshotV1::currentDigest() const {
    std::call_once(derived_->digestOnce, [this] {
        derived_->digest = [this]() -> std::expected<QString, sync::SyncFailure> {
            const auto bytes = currentBytes();
            if (!bytes) {
                return std::unexpected(bytes.error());
            }
            auto portfolio = sync::canonicalBytes(portfolioId_.text());
            if (!portfolio) {
                return std::unexpected(snapshotFailure(portfolio.error()));
            }
            // Small changes are gathered into blocks so that the hash is fed in large pieces;
            // the whole document is still never held at once.
            constexpr qsizetype block = 1 << 16;
            base::Sha256 hash;
            QByteArray pending("brimwell-sync/1/canonical_replica_current\n{\"changes\":[");
            pending.reserve(2 * block);
            for (qsizetype i = 0; i < bytes->size(); ++i) {
                if (i > 0) {
                    pending.append(',');
                }
                if (bytes->at(i).size() >= block) {
                    hash.update(pending);
                    pending.clear();
                    hash.update(bytes->at(i));
                    continue;
                }
                pending.append(bytes->at(i));
                if (pending.size() >= block) {
                    hash.update(pending);
                    pending.clear();
                }
            }
            pending.append("],\"portfolio_id\":");
            pending.append(*portfolio);
            pending.append(",\"tables\":");
            pending.append(snapshotSortedTablesJson());
            pending.append('}');
            hash.update(pending);
            return base::toLowerHex(hash.finish());
        }();
    });
    return derived_->digest;
}

std::expected<void, sync::SyncFailure> CanonicalReplicaSnapshotV1::validateCurrent() const {
    if (validated()) {
        return {};
    }
    const auto changes = currentChanges();
    if (!changes) {
        return std::unexpected(changes.error());
    }
    auto decoded = CanonicalReplicaDecodingV1::decodeCurrent(registry_, portfolioId_, *changes);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    markValidated(decoded->currentBytes().value());
    return {};
}

bool CanonicalReplicaSnapshotV1::validated() const {
    return derived_->validated.load();
}

void CanonicalReplicaSnapshotV1::markValidated(QList<QByteArray> bytes) const {
    std::call_once(derived_->bytesOnce, [this, &bytes] { derived_->bytes = std::move(bytes); });
    derived_->validated.store(true);
}

}  // namespace corvel::workflows
