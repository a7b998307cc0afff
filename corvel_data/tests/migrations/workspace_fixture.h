#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/schema/portfolio_schema_snapshot.h"
#include "corvel_data/sqlite/backup.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace corvel::data::testing {

inline constexpr char fixturePortfolioId[] = "01890a5d-ac96-774b-bcce-b302099a8057";
inline constexpr char fixtureInstant[] = "2025-03-01T14:05:09.000Z";

inline domain::Instant fixtureClock() {
    return domain::Instant::parse(QString::fromLatin1(fixtureInstant)).value();
}

inline void require(const std::expected<void, PersistenceError>& done, const char* what) {
    if (!done) {
        throw std::runtime_error(std::string("fixture step failed: ") + what);
    }
}

inline void require(const std::expected<void, sqlite::SqliteError>& done) {
    if (!done) {
        throw std::runtime_error(done.error().toString().toStdString());
    }
}

// Writes a workspace file at `version` the way an older build left it: the schema of version 1
// with one portfolio, its six-column settings row and one audit event, climbed to `version`.
inline void writeWorkspaceAtVersion(const QString& path, int version) {
    sqlite::OpenOptions options;
    options.journalMode = sqlite::JournalMode::Wal;
    options.synchronous = sqlite::Synchronous::Off;
    auto connection = sqlite::Connection::open(path, options);
    if (!connection) {
        throw std::runtime_error(connection.error().toString().toStdString());
    }
    require(createPortfolioSchemaVersionOne(*connection, QLatin1String(fixtureInstant)),
            "version one");
    require(
        connection->run("INSERT INTO portfolios (id, display_name, is_active, created_at, "
                        "updated_at) VALUES (?, 'Lake houses', 1, ?2, ?2)",
                        fixturePortfolioId, fixtureInstant));
    require(
        connection->run("INSERT INTO portfolio_settings (portfolio_id, currency_code, "
                        "locale_tag, first_day_of_week, created_at, updated_at) VALUES (?, "
                        "'EUR', 'de-DE', 1, ?2, ?2)",
                        fixturePortfolioId, fixtureInstant));
    require(connection->run(
        "INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, action_kind, "
        "entity_type, entity_id, correlation_id, metadata_json) VALUES "
        "('01890a5d-ac96-774b-bcce-b302099a8058', ?1, ?2, 'application', 'portfolioCreated', "
        "'portfolio', ?1, '01890a5d-ac96-774b-bcce-b302099a8059', '{}')",
        fixturePortfolioId, fixtureInstant));
    if (version > 1) {
        // The fixture writer already holds version 1; climb from there.
        auto strategy = std::make_shared<PortfolioSchemaMigration>();
        PortfolioDatabase database(std::move(*connection), strategy, &fixtureClock);
        require(strategy->onUpgrade(database, 1, version), "ladder");
        database.close();
    } else {
        connection->close();
    }
}

// Writes one fixture per version 1..60 at `pathOf(version)` from a single climb of the ladder
// on `pathOf(0)`: each is a copy of the climbing database taken right after its step committed,
// user version included.
template <class PathOf>
void writeWorkspaceAtEveryVersion(const PathOf& pathOf) {
    writeWorkspaceAtVersion(pathOf(0), 1);
    if (!QFile::copy(pathOf(0), pathOf(1))) {
        throw std::runtime_error("fixture copy");
    }
    auto connection = sqlite::Connection::open(pathOf(0));
    if (!connection) {
        throw std::runtime_error(connection.error().toString().toStdString());
    }
    auto strategy = std::make_shared<PortfolioSchemaMigration>();
    PortfolioDatabase* climbing = nullptr;
    PortfolioDatabase database(
        std::move(*connection), strategy, &fixtureClock,
        [&](const PortfolioMigrationDescriptor& descriptor,
            MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
            if (phase == MigrationBoundaryPhase::afterApply && descriptor.version() < 61) {
                require(sqlite::Backup::copyToFile(climbing->connection(),
                                                   pathOf(descriptor.version())));
            }
            return {};
        });
    climbing = &database;
    require(strategy->onUpgrade(database, 1, 60), "ladder");
    database.close();
}

inline sqlite::Connection openFile(const QString& path) {
    auto connection = sqlite::Connection::open(path);
    if (!connection) {
        throw std::runtime_error(connection.error().toString().toStdString());
    }
    return std::move(*connection);
}

inline QString fingerprintOf(sqlite::Connection& connection) {
    auto snapshot = capturePortfolioSchemaSnapshot(connection);
    if (!snapshot) {
        throw std::runtime_error("snapshot failed");
    }
    return snapshot->fingerprint();
}

// What differs between two schema snapshots, object by object and table by table, for the
// message of a failed fingerprint comparison.
inline QString schemaDifference(const PortfolioSchemaSnapshot& actual,
                                const PortfolioSchemaSnapshot& expected) {
    QStringList lines;
    const auto describe = [](const SchemaObjectEntry& object) {
        return object.type + u' ' + object.name + u' ' +
               object.sql.value_or(QStringLiteral("NULL"));
    };
    for (const SchemaObjectEntry& object : actual.objects()) {
        if (!expected.objects().contains(object)) {
            lines << u'+' + describe(object);
        }
    }
    for (const SchemaObjectEntry& object : expected.objects()) {
        if (!actual.objects().contains(object)) {
            lines << u'-' + describe(object);
        }
    }
    for (const auto& [table, columns] : actual.columns()) {
        const QList<SchemaColumnEntry>* other = expected.columnsOf(table);
        if (other && *other != columns) {
            lines << QStringLiteral("columns of ") + table + QStringLiteral(" differ");
        }
    }
    if (actual.indexColumns() != expected.indexColumns()) {
        lines << QStringLiteral("index columns differ");
    }
    return lines.join(u'\n');
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

}  // namespace corvel::data::testing
