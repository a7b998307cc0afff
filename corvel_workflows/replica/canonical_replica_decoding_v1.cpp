#include "corvel_workflows/replica/canonical_replica_decoding_v1.h"

#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/wire/wire_schema.h"
#include "corvel_workflows/replica/canonical_replica_references_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"
#include "corvel_workflows/replica/replica_family_catalogue_v1.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace corvel::workflows {

namespace {

std::unexpected<sync::SyncFailure> decodingFailure(QString code) {
    return std::unexpected(sync::SyncFailure{std::move(code)});
}

}  // namespace

std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure>
CanonicalReplicaDecodingV1::decodeCurrent(
    const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry,
    const domain::DomainId& portfolioId, const sync::CanonicalList& changes,
    const std::optional<QList<QByteArray>>& canonicalRecords) {
    if (canonicalRecords && canonicalRecords->size() != changes.size()) {
        return decodingFailure(QStringLiteral("noncanonical_replica_content"));
    }
    struct Entry {
        QString unit;
        sync::CanonicalValue change;
        qsizetype input;
    };
    QList<Entry> entries;
    entries.reserve(changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i) {
        auto frozen = sync::freezeCanonical(changes.at(i));
        if (!frozen) {
            return decodingFailure(frozen.error().code);
        }
        const auto* map = frozen->toObject();
        if (map == nullptr) {
            return decodingFailure(QStringLiteral("expected_object"));
        }
        auto unit = sync::changeUnitKey(*map);
        if (!unit) {
            return decodingFailure(unit.error().code);
        }
        entries.append({std::move(*unit), std::move(*frozen), i});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.unit < b.unit; });

    QHash<QString, sync::CanonicalList> byFamily;
    QSet<QString> units;
    for (const auto& entry : entries) {
        if (auto wire = sync::validateWireType(u"change", entry.change); !wire) {
            return decodingFailure(wire.error().code);
        }
        const QString entity = *replicaTextV1(*entry.change.toObject(), QStringLiteral("entity"));
        const QString family = replicaFamilyOfTableV1(entity);
        if (family.isEmpty() || units.contains(entry.unit)) {
            return decodingFailure(QStringLiteral("invalid_replica_content_identity"));
        }
        units.insert(entry.unit);
        if (registry->find(family) == nullptr) {
            return std::unexpected(ReplicaFamilyRegistryV1::unregistered(family));
        }
        byFamily[family].append(entry.change);
    }

    QHash<QString, ReplicaFamilyValueV1> families;
    for (const auto& family : registry->families()) {
        auto value = family.decode(portfolioId, byFamily.value(family.name));
        if (!value) {
            return std::unexpected(value.error());
        }
        families.insert(family.name, std::move(*value));
    }
    CanonicalReplicaSnapshotV1 replica(portfolioId, registry, std::move(families));
    if (auto references = CanonicalReplicaReferencesV1::validate(replica); !references) {
        return std::unexpected(references.error());
    }
    const auto rebuilt = replica.currentBytes();
    if (!rebuilt) {
        return std::unexpected(rebuilt.error());
    }
    if (rebuilt->size() != entries.size()) {
        return decodingFailure(QStringLiteral("noncanonical_replica_content"));
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QByteArray given;
        if (canonicalRecords) {
            given = canonicalRecords->at(entries.at(i).input);
        } else {
            auto encoded = sync::canonicalBytes(entries.at(i).change);
            if (!encoded) {
                return decodingFailure(encoded.error().code);
            }
            given = std::move(*encoded);
        }
        if (given != rebuilt->at(i)) {
            return decodingFailure(QStringLiteral("noncanonical_replica_content"));
        }
    }
    replica.markValidated(*rebuilt);
    return replica;
}

std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure>
CanonicalReplicaDecodingV1::decodeCurrentBytes(
    const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry,
    const domain::DomainId& portfolioId, const QList<QByteArray>& records,
    const QString& expectedDigest) {
    sync::CanonicalList changes;
    QList<QByteArray> kept;
    changes.reserve(records.size());
    kept.reserve(records.size());
    for (const auto& record : records) {
        // A private copy: the caller's buffer may change while the replica keeps the bytes.
        QByteArray copy(record.constData(), record.size());
        auto decoded = sync::decodeCanonical(copy);
        if (!decoded) {
            return decodingFailure(decoded.error().code);
        }
        if (decoded->toObject() == nullptr) {
            return decodingFailure(QStringLiteral("expected_object"));
        }
        changes.append(std::move(*decoded));
        kept.append(std::move(copy));
    }
    auto replica = decodeCurrent(registry, portfolioId, changes, kept);
    if (!replica) {
        return replica;
    }
    const auto digest = replica->currentDigest();
    if (!digest) {
        return std::unexpected(digest.error());
    }
    if (*digest != expectedDigest) {
        return decodingFailure(QStringLiteral("replica_snapshot_transport_mismatch"));
    }
    return replica;
}

std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure>
CanonicalReplicaDecodingV1::decodeCurrentBytes(
    const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry,
    const domain::DomainId& portfolioId, const QList<QList<int>>& records,
    const QString& expectedDigest) {
    QList<QByteArray> bytes;
    bytes.reserve(records.size());
    for (const auto& record : records) {
        QByteArray copy;
        copy.reserve(record.size());
        for (const int value : record) {
            // An element that is no byte cannot be part of canonical UTF-8.
            if (value < 0 || value > 255) {
                return decodingFailure(QStringLiteral("invalid_bytes"));
            }
            copy.append(static_cast<char>(value));
        }
        bytes.append(std::move(copy));
    }
    return decodeCurrentBytes(registry, portfolioId, bytes, expectedDigest);
}

}  // namespace corvel::workflows
