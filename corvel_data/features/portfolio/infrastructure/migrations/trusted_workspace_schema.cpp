#include "corvel_data/features/portfolio/infrastructure/migrations/trusted_workspace_schema.h"

#include "corvel_data/features/portfolio/infrastructure/database/portfolio_database.h"
#include "corvel_data/features/portfolio/infrastructure/migrations/portfolio_schema_migration.h"
#include "corvel_data/features/portfolio/infrastructure/persistence/canonical_instant.h"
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

// The objects of the catalogue that a file's migration or open could run or re-run: every
// table, index, trigger and view, except SQLite's own tables and indexes and what the sync
// store keeps on its own tables.
std::expected<QSet<QString>, sqlite::SqliteError> catalogueObjects(sqlite::Connection& connection) {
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

std::optional<QSet<QString>> buildTrustedObjects() {
    QSet<QString> trusted;
    auto strategy = std::make_shared<PortfolioSchemaMigration>();

    auto freshConnection = memoryDatabase();
    if (!freshConnection) {
        return std::nullopt;
    }
    PortfolioDatabase fresh(std::move(*freshConnection), strategy, &fixedInstant);
    if (!fresh.ensureOpen()) {
        return std::nullopt;
    }
    auto freshObjects = catalogueObjects(fresh.connection());
    if (!freshObjects) {
        return std::nullopt;
    }
    trusted.unite(*freshObjects);

    auto ladderConnection = memoryDatabase();
    if (!ladderConnection ||
        !createPortfolioSchemaVersionOne(*ladderConnection, canonicalInstant(fixedInstant()))) {
        return std::nullopt;
    }
    auto first = catalogueObjects(*ladderConnection);
    if (!first) {
        return std::nullopt;
    }
    trusted.unite(*first);
    PortfolioDatabase* climbing = nullptr;
    bool readable = true;
    PortfolioDatabase ladder(
        std::move(*ladderConnection), strategy, &fixedInstant,
        [&](const PortfolioMigrationDescriptor&,
            MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
            if (phase == MigrationBoundaryPhase::afterApply) {
                auto objects = catalogueObjects(climbing->connection());
                if (!objects) {
                    readable = false;
                    return std::unexpected(PersistenceError(std::move(objects.error())));
                }
                trusted.unite(*objects);
            }
            return {};
        });
    climbing = &ladder;
    if (!strategy->onUpgrade(ladder, 1, portfolioSchemaVersion) || !readable) {
        return std::nullopt;
    }
    return trusted;
}

const std::optional<QSet<QString>>& cachedTrustedObjects() {
    static const std::optional<QSet<QString>> objects = buildTrustedObjects();
    return objects;
}

}  // namespace

const QSet<QString>& trustedWorkspaceSchemaObjects() {
    static const QSet<QString> empty;
    const auto& objects = cachedTrustedObjects();
    return objects ? *objects : empty;
}

std::expected<void, PersistenceError> requireTrustedWorkspaceSchema(
    sqlite::Connection& connection) {
    const auto& trusted = cachedTrustedObjects();
    if (!trusted) {
        return std::unexpected(PersistenceError(
            InternalPersistenceError(QStringLiteral("trusted workspace schema unavailable"))));
    }
    auto objects = catalogueObjects(connection);
    if (!objects) {
        return std::unexpected(PersistenceError(std::move(objects.error())));
    }
    for (const QString& object : *objects) {
        if (!trusted->contains(object)) {
            return std::unexpected(PersistenceError(
                CorruptPortfolioMetadata(QStringLiteral("schema_object_untrusted"))));
        }
    }
    return {};
}

}  // namespace corvel::data
