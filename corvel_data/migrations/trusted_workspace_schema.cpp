#include "corvel_data/migrations/trusted_workspace_schema.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/connection.h"

#include <memory>
#include <optional>

namespace corvel::data {

namespace {

QString objectKey(const QString& type, const QString& name, const QString& table,
                  const QString& sql) {
    const QChar separator(0x1f);
    return type + separator + name + separator + table + separator + sql;
}

// The objects of the catalog that a file's migration or open could run or re-run: every
// table, index, trigger and view, except SQLite's own tables and indexes and what the sync
// store keeps on its own tables.
std::expected<QSet<QString>, sqlite::SqliteError> catalogObjects(sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL AND NOT "
        "(type IN ('table', 'index') AND name LIKE 'sqlite\\_%' ESCAPE '\\') AND tbl_name NOT LIKE "
        "'bw\\_%' ESCAPE '\\'");
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    QSet<QString> objects;
    auto read = statement->forEach([&objects](const sqlite::Statement& row) {
        objects.insert(
            objectKey(row.columnText(0), row.columnText(1), row.columnText(2), row.columnText(3)));
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return objects;
}

domain::Instant fixedInstant() {
    return domain::Instant::fromMicrosecondsSinceEpoch(1735689600000000);
}

std::expected<sqlite::Connection, sqlite::SqliteError> memoryDatabase() {
    sqlite::OpenOptions options;
    options.statementCacheCapacity = 8;
    return sqlite::Connection::open(QStringLiteral(":memory:"), options);
}

// What a new database holds.
std::optional<QSet<QString>> buildFreshObjects() {
    auto connection = memoryDatabase();
    if (!connection) {
        return std::nullopt;
    }
    PortfolioDatabase fresh(std::move(*connection), std::make_shared<PortfolioSchemaMigration>(),
                            &fixedInstant);
    if (!fresh.ensureOpen()) {
        return std::nullopt;
    }
    auto objects = catalogObjects(fresh.connection());
    if (!objects) {
        return std::nullopt;
    }
    return std::move(*objects);
}

// What the ladder leaves after each of its steps, from version 1 on.
std::optional<QSet<QString>> buildLadderObjects() {
    auto connection = memoryDatabase();
    if (!connection ||
        !createPortfolioSchemaVersionOne(*connection, canonicalInstant(fixedInstant()))) {
        return std::nullopt;
    }
    auto first = catalogObjects(*connection);
    if (!first) {
        return std::nullopt;
    }
    QSet<QString> objects = std::move(*first);
    auto strategy = std::make_shared<PortfolioSchemaMigration>();
    PortfolioDatabase* climbing = nullptr;
    bool readable = true;
    PortfolioDatabase ladder(
        std::move(*connection), strategy, &fixedInstant,
        [&](const PortfolioMigrationDescriptor&,
            MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
            if (phase == MigrationBoundaryPhase::afterApply) {
                auto step = catalogObjects(climbing->connection());
                if (!step) {
                    readable = false;
                    return std::unexpected(PersistenceError(std::move(step.error())));
                }
                objects.unite(*step);
            }
            return {};
        });
    climbing = &ladder;
    if (!strategy->onUpgrade(ladder, 1, portfolioSchemaVersion) || !readable) {
        return std::nullopt;
    }
    return objects;
}

// Each set is built once, the ladder's only when a file holds something a new database does
// not: most workspaces were created at the current schema.
const std::optional<QSet<QString>>& freshObjects() {
    static const std::optional<QSet<QString>> objects = buildFreshObjects();
    return objects;
}

const std::optional<QSet<QString>>& ladderObjects() {
    static const std::optional<QSet<QString>> objects = buildLadderObjects();
    return objects;
}

std::unexpected<PersistenceError> unavailable() {
    return std::unexpected(PersistenceError(
        InternalPersistenceError(QStringLiteral("trusted workspace schema unavailable"))));
}

}  // namespace

QSet<QString> trustedWorkspaceSchemaObjects() {
    QSet<QString> trusted;
    if (freshObjects()) {
        trusted.unite(*freshObjects());
    }
    if (ladderObjects()) {
        trusted.unite(*ladderObjects());
    }
    return trusted;
}

std::expected<void, PersistenceError> requireTrustedWorkspaceSchema(
    sqlite::Connection& connection) {
    auto objects = catalogObjects(connection);
    if (!objects) {
        return std::unexpected(PersistenceError(std::move(objects.error())));
    }
    if (!freshObjects()) {
        return unavailable();
    }
    for (const QString& object : *objects) {
        if (freshObjects()->contains(object)) {
            continue;
        }
        if (!ladderObjects()) {
            return unavailable();
        }
        if (!ladderObjects()->contains(object)) {
            return std::unexpected(PersistenceError(
                CorruptPortfolioMetadata(QStringLiteral("schema_object_untrusted"))));
        }
    }
    return {};
}

}  // namespace corvel::data
