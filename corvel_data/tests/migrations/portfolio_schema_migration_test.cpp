#include "corvel_data/migrations/portfolio_schema_migration.h"

#include "corvel_data/database/migration_registry.h"
#include "corvel_data/tests/migrations/workspace_fixture.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::writeWorkspaceAtVersion;

struct Boundary {
    int version;
    MigrationBoundaryPhase phase;
    bool foreignKeys;

    friend bool operator==(const Boundary&, const Boundary&) = default;
};

class SchemaMigration : public sqlite::testing::SqliteTest {
protected:
    std::shared_ptr<PortfolioSchemaMigration> strategy =
        std::make_shared<PortfolioSchemaMigration>();
    QList<Boundary> boundaries;
    int clockReads = 0;

    // Opens `name` as the workspace database object, recording every boundary with the state of
    // foreign-key enforcement at that moment.
    std::unique_ptr<PortfolioDatabase> database(const QString& name) {
        sqlite::OpenOptions options;
        options.synchronous = sqlite::Synchronous::Off;
        auto connection = sqlite::Connection::open(pathOf(name), options);
        auto opened = std::make_unique<PortfolioDatabase>(
            std::move(*connection), strategy,
            [this] {
                ++clockReads;
                return testing::fixtureClock();
            },
            [this](const PortfolioMigrationDescriptor& descriptor,
                   MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
                boundaries.append({descriptor.version(), phase,
                                   current_->connection().foreignKeys().value_or(false)});
                return {};
            });
        current_ = opened.get();
        return opened;
    }

    // The snapshot of a new database, taken once.
    static const PortfolioSchemaSnapshot& fresh() {
        static const PortfolioSchemaSnapshot snapshot = [] {
            auto connection = sqlite::Connection::open(QStringLiteral(":memory:"));
            PortfolioDatabase database(std::move(*connection),
                                       std::make_shared<PortfolioSchemaMigration>());
            if (!database.ensureOpen()) {
                throw std::runtime_error("creation failed");
            }
            return capturePortfolioSchemaSnapshot(database.connection()).value();
        }();
        return snapshot;
    }

    static QStringList historyIds(sqlite::Connection& connection) {
        return rows(connection, "SELECT migration_id FROM migration_history ORDER BY migration_id");
    }

private:
    PortfolioDatabase* current_ = nullptr;
};

TEST_F(SchemaMigration, CreationBuildsVersion61WithOneHistoryInstant) {
    auto created = database(QStringLiteral("fresh.sqlite3"));
    ASSERT_TRUE(created->ensureOpen().has_value());
    sqlite::Connection& connection = created->connection();
    EXPECT_TRUE(boundaries.isEmpty());
    EXPECT_EQ(connection.userVersion().value(), 61);
    EXPECT_EQ(rows(connection,
                   "SELECT count(*), count(DISTINCT applied_at), min(applied_at) FROM "
                   "migration_history"),
              QStringList{QStringLiteral("61|1|%1").arg(QLatin1String(testing::fixtureInstant))});
    EXPECT_EQ(rows(connection,
                   "SELECT migration_id FROM migration_history WHERE predecessor_id "
                   "IS NULL"),
              QStringList{"0001-core-foundation"});
    EXPECT_EQ(rows(connection,
                   "SELECT singleton_id, schema_version, contract_version, "
                   "migration_checksum, created_at = updated_at FROM schema_metadata"),
              QStringList{QStringLiteral("1|61|1.0.0|%1|1")
                              .arg(attachmentMetadataConstraintsMigrationChecksum())});
    EXPECT_EQ(rows(connection,
                   "SELECT type, count(*) FROM sqlite_master WHERE name NOT LIKE "
                   "'sqlite_%' GROUP BY type ORDER BY type"),
              QStringList({"index|157", "table|100", "trigger|228"}));
    EXPECT_EQ(testing::fingerprintOf(connection),
              QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
}

// Files taken from one climb at a spread of versions, among them the steps with foreign keys off.
TEST_F(SchemaMigration, UpgradesFromOlderVersionsReachTheFreshSchema) {
    testing::writeWorkspaceAtEveryVersion(
        [this](int version) { return pathOf(QStringLiteral("v%1.sqlite3").arg(version)); });
    for (const int version : {1, 12, 34, 35, 36, 54, 55, 60}) {
        SCOPED_TRACE(version);
        const QString name = QStringLiteral("v%1.sqlite3").arg(version);
        boundaries.clear();
        auto upgraded = database(name);
        ASSERT_TRUE(upgraded->ensureOpen().has_value());
        EXPECT_EQ(boundaries.size(), 2 * (61 - version));
        EXPECT_EQ(historyIds(upgraded->connection()).size(), 61);
        EXPECT_EQ(upgraded->connection().userVersion().value(), 61);
        auto snapshot = capturePortfolioSchemaSnapshot(upgraded->connection());
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->fingerprint(), QString::fromLatin1(reviewedPortfolioSchemaFingerprint))
            << testing::schemaDifference(*snapshot, fresh()).toStdString();
    }
}

TEST_F(SchemaMigration, BoundariesComeInPairsAndForeignKeysAreBackOnAroundEveryStep) {
    writeWorkspaceAtVersion(pathOf(QStringLiteral("v54.sqlite3")), 54);
    auto upgraded = database(QStringLiteral("v54.sqlite3"));
    ASSERT_TRUE(upgraded->ensureOpen().has_value());
    QList<Boundary> expected;
    for (int version = 55; version <= 61; ++version) {
        expected.append({version, MigrationBoundaryPhase::beforeApply, true});
        expected.append({version, MigrationBoundaryPhase::afterApply, true});
    }
    EXPECT_EQ(boundaries, expected);
    EXPECT_TRUE(upgraded->connection().foreignKeys().value());
}

TEST_F(SchemaMigration, NewerFileIsRefusedBeforeAnyStatementOrBoundary) {
    writeWorkspaceAtVersion(pathOf(QStringLiteral("v40.sqlite3")), 40);
    {
        sqlite::Connection connection = testing::openFile(pathOf(QStringLiteral("v40.sqlite3")));
        ok(connection.setUserVersion(62));
    }
    const QByteArray before = testing::fileBytes(pathOf(QStringLiteral("v40.sqlite3")));
    auto refused = database(QStringLiteral("v40.sqlite3"));
    auto opened = refused->ensureOpen();
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(std::holds_alternative<UnsupportedPortfolioSchema>(opened.error()));
    EXPECT_TRUE(boundaries.isEmpty());
    refused->close();
    EXPECT_EQ(testing::fileBytes(pathOf(QStringLiteral("v40.sqlite3"))), before);
}

TEST_F(SchemaMigration, VersionZeroWithinTheWalkIsAMissingChain) {
    auto created = database(QStringLiteral("chain.sqlite3"));
    auto walked = strategy->onUpgrade(*created, -1, 61);
    ASSERT_FALSE(walked.has_value());
    ASSERT_TRUE(std::holds_alternative<CorruptPortfolioMetadata>(walked.error()));
    EXPECT_EQ(std::get<CorruptPortfolioMetadata>(walked.error()).code(),
              QLatin1String("migration_chain_missing"));
    EXPECT_TRUE(boundaries.isEmpty());
}

// A step that fails leaves no trace of itself; foreign keys come back on.
TEST_F(SchemaMigration, FailedTransactionalStepRollsBackWholly) {
    const QString name = QStringLiteral("v54.sqlite3");
    writeWorkspaceAtVersion(pathOf(name), 54);
    {
        sqlite::Connection connection = testing::openFile(pathOf(name));
        ok(
            connection.exec("CREATE TRIGGER refuse_55 BEFORE INSERT ON migration_history WHEN "
                            "NEW.migration_id = '0055-shared-building-history' BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END"));
    }
    auto upgraded = database(name);
    auto opened = upgraded->ensureOpen();
    ASSERT_FALSE(opened.has_value());
    ASSERT_TRUE(std::holds_alternative<sqlite::SqliteError>(opened.error()));
    EXPECT_EQ(std::get<sqlite::SqliteError>(opened.error()).message(), QLatin1String("refused"));
    EXPECT_EQ(boundaries, (QList<Boundary>{{55, MigrationBoundaryPhase::beforeApply, true}}));
    sqlite::Connection& connection = upgraded->connection();
    EXPECT_TRUE(connection.foreignKeys().value());
    EXPECT_EQ(rows(connection,
                   "SELECT count(*) FROM sqlite_master WHERE name = "
                   "'shared_building_versions'"),
              QStringList{"0"});
    EXPECT_EQ(rows(connection, "SELECT schema_version FROM schema_metadata"), QStringList{"54"});
    EXPECT_EQ(connection.userVersion().value(), 54);
}

// Every step commits with its user version: a failure keeps the steps before it, and once the
// cause is gone the next open finishes the upgrade.
TEST_F(SchemaMigration, FailedEarlyStepKeepsTheStepsBeforeIt) {
    const QString name = QStringLiteral("v10.sqlite3");
    writeWorkspaceAtVersion(pathOf(name), 10);
    {
        sqlite::Connection connection = testing::openFile(pathOf(name));
        ok(
            connection.exec("CREATE TRIGGER refuse_20 BEFORE INSERT ON migration_history WHEN "
                            "NEW.migration_id = '0020-rented-night-override-persistence' BEGIN "
                            "SELECT RAISE(ABORT, 'refused'); END"));
    }
    {
        auto upgraded = database(name);
        ASSERT_FALSE(upgraded->ensureOpen().has_value());
        sqlite::Connection& connection = upgraded->connection();
        EXPECT_EQ(historyIds(connection).size(), 19);
        EXPECT_EQ(rows(connection, "SELECT schema_version FROM schema_metadata"),
                  QStringList{"19"});
        EXPECT_EQ(connection.userVersion().value(), 19);
        EXPECT_EQ(rows(connection,
                       "SELECT count(*) FROM sqlite_master WHERE name = "
                       "'rented_night_override_versions'"),
                  QStringList{"0"});
        EXPECT_EQ(boundaries.last(), (Boundary{20, MigrationBoundaryPhase::beforeApply, true}));
        ok(connection.exec("DROP TRIGGER refuse_20"));
    }
    boundaries.clear();
    auto reopened = database(name);
    ASSERT_TRUE(reopened->ensureOpen().has_value());
    EXPECT_EQ(boundaries.size(), 2 * (61 - 19));
    EXPECT_EQ(boundaries.first(), (Boundary{20, MigrationBoundaryPhase::beforeApply, true}));
    EXPECT_EQ(historyIds(reopened->connection()).size(), 61);
    EXPECT_EQ(reopened->connection().userVersion().value(), 61);
    EXPECT_EQ(testing::fingerprintOf(reopened->connection()),
              QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
}

// Creation is one transaction: when it fails, nothing of the schema is left behind and the user
// version stays 0, so the next open creates the file from the start.
TEST_F(SchemaMigration, FailedCreationLeavesNothingBehind) {
    const QString name = QStringLiteral("blocked.sqlite3");
    {
        // The last declared table, already there: creation fails after making the 48 before it.
        sqlite::Connection connection = testing::openFile(pathOf(name));
        ok(connection.exec("CREATE TABLE backup_history (id INTEGER)"));
    }
    {
        auto created = database(name);
        ASSERT_FALSE(created->ensureOpen().has_value());
        sqlite::Connection& connection = created->connection();
        EXPECT_EQ(connection.userVersion().value(), 0);
        EXPECT_EQ(rows(connection, "SELECT name FROM sqlite_master"),
                  QStringList{"backup_history"});
        ok(connection.exec("DROP TABLE backup_history"));
    }
    auto created = database(name);
    ASSERT_TRUE(created->ensureOpen().has_value());
    EXPECT_EQ(created->connection().userVersion().value(), 61);
    EXPECT_EQ(testing::fingerprintOf(created->connection()),
              QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
}

TEST_F(SchemaMigration, BeforeOpenTurnsForeignKeysOnAndSetsTheBusyTimeout) {
    auto created = database(QStringLiteral("hook.sqlite3"));
    ASSERT_TRUE(created->ensureOpen().has_value());
    ok(created->connection().exec("PRAGMA foreign_keys = OFF; PRAGMA busy_timeout = 10"));
    ASSERT_TRUE(strategy->beforeOpen(*created).has_value());
    EXPECT_TRUE(created->connection().foreignKeys().value());
    EXPECT_EQ(rows(created->connection(), "PRAGMA busy_timeout"), QStringList{"5000"});
}

}  // namespace
}  // namespace corvel::data
