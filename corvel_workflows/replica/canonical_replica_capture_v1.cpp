#include "corvel_workflows/replica/canonical_replica_capture_v1.h"

#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/wire/wire_schema.h"
#include "corvel_workflows/replica/canonical_replica_references_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"
#include "corvel_workflows/replica/replica_family_catalogue_v1.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace corvel::workflows {

namespace {

std::unexpected<sync::SyncFailure> captureFailure(QString code) {
    return std::unexpected(sync::SyncFailure{std::move(code)});
}

// Whether a shared table holds a row of the portfolio (any row, for a table without a
// portfolio column). Table names come from the catalogue, never from outside.
bool captureHoldsRows(data::sqlite::Connection& connection, const QString& table,
                      const domain::DomainId& portfolioId) {
    const auto scoped = connection.scalar<std::int64_t>(
        "SELECT count(*) FROM pragma_table_info(?) WHERE name = 'portfolio_id'", table);
    if (!scoped) {
        throw scoped.error();
    }
    if (scoped->value_or(0) == 0) {
        const auto exists = connection.scalar<std::int64_t>(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?", table);
        if (!exists) {
            throw exists.error();
        }
        if (exists->value_or(0) == 0) {
            return false;
        }
    }
    const QByteArray sql =
        scoped->value_or(0) > 0
            ? QStringLiteral("SELECT EXISTS(SELECT 1 FROM \"%1\" WHERE portfolio_id = ?)")
                  .arg(table)
                  .toUtf8()
            : QStringLiteral("SELECT EXISTS(SELECT 1 FROM \"%1\")").arg(table).toUtf8();
    const auto held = scoped->value_or(0) > 0
                          ? connection.scalar<std::int64_t>(sql, portfolioId.text())
                          : connection.scalar<std::int64_t>(sql);
    if (!held) {
        throw held.error();
    }
    return held->value_or(0) != 0;
}

}  // namespace

const QStringList& CanonicalReplicaCaptureV1::tables() {
    return replicaTablesV1();
}

std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure>
CanonicalReplicaCaptureV1::readSnapshot(
    data::PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
    const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry) {
    auto& connection = gateway.database().connection();
    for (const auto& entry : replicaFamilyCatalogueV1()) {
        if (registry->find(entry.family) != nullptr) {
            continue;
        }
        for (const auto& table : entry.tables) {
            if (captureHoldsRows(connection, table, portfolioId)) {
                return std::unexpected(ReplicaFamilyRegistryV1::unregistered(entry.family));
            }
        }
    }
    QHash<QString, ReplicaFamilyValueV1> families;
    for (const auto& family : registry->families()) {
        auto value = family.capture(gateway, portfolioId);
        if (!value) {
            return std::unexpected(value.error());
        }
        families.insert(family.name, std::move(*value));
    }
    return CanonicalReplicaSnapshotV1(portfolioId, registry, std::move(families));
}

std::expected<void, sync::SyncFailure> CanonicalReplicaCaptureV1::validateSnapshot(
    const CanonicalReplicaSnapshotV1& replica) {
    if (auto references = CanonicalReplicaReferencesV1::validate(replica); !references) {
        return references;
    }
    const auto changes = replica.currentChanges();
    if (!changes) {
        return std::unexpected(changes.error());
    }
    QSet<QString> units;
    for (const auto& change : *changes) {
        if (auto wire = sync::validateWireType(u"change", change); !wire) {
            return captureFailure(wire.error().code);
        }
        const auto& map = *change.toObject();
        auto unit = sync::changeUnitKey(map);
        if (!unit) {
            return captureFailure(unit.error().code);
        }
        if (replicaFamilyOfTableV1(*replicaTextV1(map, QStringLiteral("entity"))).isEmpty() ||
            units.contains(*unit)) {
            return captureFailure(QStringLiteral("replica_capture_identity_collision"));
        }
        units.insert(*unit);
    }
    if (auto validated = replica.validateCurrent(); !validated) {
        return validated;
    }
    if (auto digest = replica.currentDigest(); !digest) {
        return std::unexpected(digest.error());
    }
    if (auto counts = replica.tableRecordCounts(); !counts) {
        return std::unexpected(counts.error());
    }
    return {};
}

std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure>
CanonicalReplicaCaptureV1::validateInBackground(const CanonicalReplicaSnapshotV1& replica) {
    return QtConcurrent::run(
               [copy = replica]() -> std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> {
                   if (auto validated = validateSnapshot(copy); !validated) {
                       return std::unexpected(validated.error());
                   }
                   return copy;
               })
        .result();
}

std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure> CanonicalReplicaCaptureV1::capture(
    data::PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
    const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry) {
    auto read = readSnapshot(gateway, portfolioId, registry);
    if (!read) {
        return read;
    }
    return validateInBackground(*read);
}

std::expected<CanonicalReplicaSnapshotV1, sync::SyncFailure>
CanonicalReplicaCaptureV1::capturePortableSource(
    data::PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
    const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry) {
    auto& connection = gateway.database().connection();
    const auto readOnly = connection.scalar<std::int64_t>("PRAGMA query_only");
    if (!readOnly) {
        throw readOnly.error();
    }
    const auto journal = connection.scalar<std::int64_t>(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name GLOB 'bw_sync_*'");
    if (!journal) {
        throw journal.error();
    }
    if (readOnly->value_or(0) != 1 || journal->value_or(0) != 0) {
        return captureFailure(QStringLiteral("portable_source_requires_read_only_backup"));
    }
    return capture(gateway, portfolioId, registry);
}

}  // namespace corvel::workflows
