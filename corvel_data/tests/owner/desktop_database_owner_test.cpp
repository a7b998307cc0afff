#include "corvel_data/owner/desktop_database_owner.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_file_migration_runner.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/owner/canonical_replica_seed.h"
#include "corvel_data/owner/database_file_lease.h"
#include "corvel_data/owner/desktop_sqlite_settings.h"
#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/tests/database/sqlite3_shell.h"
#include "corvel_data/tests/owner/owner_fixture.h"
#include "test_support/qt_test_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>

namespace corvel::data {
namespace {

using testing::failureOf;
using testing::treeSnapshot;

constexpr char seededPortfolio[] = "01920000-0000-7000-8000-000000000001";

QString text(const char* value) {
    return QString::fromLatin1(value);
}

void writeFile(const QString& path, const QByteArray& bytes = "leftover") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QStringList rowsOf(const QString& file, const QString& sql) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file, sql});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Writes the rows of a brand-new workspace the way the replica seed does, or breaks on purpose.
class TestSeed final : public CanonicalReplicaSeed {
public:
    enum class Kind { portfolio, orphanSettings, refuses };
    explicit TestSeed(Kind kind) : kind_(kind) {}

    void initialize(PortfolioDatabase& database) const override {
        auto& connection = database.connection();
        if (kind_ == Kind::refuses) {
            throw sync::SyncFailure{QStringLiteral("replica_seed_database_not_empty")};
        }
        if (kind_ == Kind::orphanSettings) {
            ASSERT_TRUE(connection.exec("PRAGMA foreign_keys = OFF"));
        }
        auto transaction = connection.beginTransaction();
        ASSERT_TRUE(transaction);
        if (kind_ == Kind::portfolio) {
            ASSERT_TRUE(connection.run(
                "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at, "
                "archived_at) VALUES (?, 'Seeded', 1, '2026-01-01T00:00:00.000Z', "
                "'2026-01-01T00:00:00.000Z', NULL)",
                QString::fromLatin1(seededPortfolio)));
        }
        ASSERT_TRUE(connection.run(
            "INSERT INTO portfolio_settings (portfolio_id, region_code, currency_code, "
            "locale_tag, default_time_zone_id, first_day_of_week, default_date_range_preset_id, "
            "theme_preference_id, backup_reminder_enabled, default_saved_comparison_id, "
            "created_at, updated_at) VALUES (?, 'US', 'USD', 'en-US', 'America/Chicago', 7, "
            "'year_to_date', 'system', 1, NULL, '2026-01-01T00:00:00.000Z', "
            "'2026-01-01T00:00:00.000Z')",
            QString::fromLatin1(seededPortfolio)));
        ASSERT_TRUE(transaction->commit());
    }

private:
    Kind kind_;
};

class DesktopDatabaseOwnerTest : public testing::OwnerTest {
protected:
    DatabaseOwnerOpenOptions creating() {
        DatabaseOwnerOpenOptions options;
        options.createIfMissing = true;
        return options;
    }

    DatabaseOwnerOpenOptions seeded(TestSeed::Kind kind, bool createIfMissing = true) {
        DatabaseOwnerOpenOptions options;
        options.createIfMissing = createIfMissing;
        options.replicaSeed = std::make_shared<TestSeed>(kind);
        return options;
    }

    QString leaseState() {
        auto lease = DatabaseFileLease::acquire(workspace());
        return lease ? QStringLiteral("free") : lease.error().code();
    }
};

TEST_F(DesktopDatabaseOwnerTest, OpensReadyAndClosesWithBothStreamsEnded) {
    auto owner = openReady(creating());
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->state(), DatabaseOwnerState::ready);
    EXPECT_EQ(owner->directory(), workspace());
    ASSERT_TRUE(owner->portfolioId());
    EXPECT_EQ(leaseState(), QStringLiteral("workspace_in_use"));

    QList<DatabaseOwnerState> states;
    int ended = 0;
    const std::optional<QString> portfolio = owner->portfolioId();
    auto stateSubscription =
        owner->onState([&](DatabaseOwnerState state) { states << state; }, [&] { ++ended; });
    auto changeSubscription = owner->onChange([] {}, [&] { ++ended; });
    const QFuture<void> first = owner->close({});
    const QFuture<void> second = owner->close({});  // the first close's future: it closes once
    EXPECT_EQ(failureOf(first), QStringLiteral("ok"));
    EXPECT_EQ(failureOf(second), QStringLiteral("ok"));
    EXPECT_EQ(states, QList<DatabaseOwnerState>{DatabaseOwnerState::closed});
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(owner->portfolioId());
    EXPECT_EQ(leaseState(), QStringLiteral("free"));
    // The write-ahead log was folded into the file.
    EXPECT_EQ(QFileInfo(database() + QStringLiteral("-wal")).size(), 0);

    auto reopened = openReady();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->portfolioId(), portfolio);
}

TEST_F(DesktopDatabaseOwnerTest, DevelopmentModesAreRefusedBeforeTheWorkspaceIsTouched) {
    struct Case {
        std::function<void(DatabaseOwnerOpenOptions&)> set;
        const char* expected;
    };
    const QList<Case> cases = {
        {[](auto& o) { o.queuedLocalSave = true; }, "queued_local_development_only"},
        {[](auto& o) { o.pendingLocalSave = true; }, "pending_local_development_only"},
        {[](auto& o) { o.nativeChangeCapture = true; }, "native_capture_development_only"},
        // All three: the queued mode is named first.
        {[](auto& o) { o.nativeChangeCapture = o.pendingLocalSave = o.queuedLocalSave = true; },
         "queued_local_development_only"},
    };
    createWorkspace();
    const auto before = treeSnapshot(root());
    for (const Case& item : cases) {
        DatabaseOwnerOpenOptions options = creating();
        item.set(options);
        auto opened = openOwner(options);
        EXPECT_TRUE(opened.isFinished());
        EXPECT_EQ(failureOf(opened), text(item.expected));
        EXPECT_EQ(leaseState(), QStringLiteral("free"));
    }
    EXPECT_EQ(treeSnapshot(root()), before);
}

TEST_F(DesktopDatabaseOwnerTest, RefusedPathsChangeNoFileAndLeaveTheLockFree) {
    struct Case {
        const char* name;
        std::function<void(const QString& workspace)> prepare;
        const char* expected;
    };
    const QList<Case> cases = {
        {"write-ahead log is a directory",
         [](const QString& w) { QDir().mkdir(w + QStringLiteral("/brimwell.sqlite3-wal")); },
         "database_path_invalid"},
        {"database is a link to a valid database",
         [](const QString& w) {
             QFile::rename(w + QStringLiteral("/brimwell.sqlite3"), w + QStringLiteral("/real"));
             QFile::link(w + QStringLiteral("/real"), w + QStringLiteral("/brimwell.sqlite3"));
         },
         "database_path_invalid"},
        {"write-ahead log is a link",
         [](const QString& w) {
             writeFile(w + QStringLiteral("/elsewhere"));
             QFile::link(w + QStringLiteral("/elsewhere"),
                         w + QStringLiteral("/brimwell.sqlite3-wal"));
         },
         "database_path_invalid"},
        {"shared memory is a link",
         [](const QString& w) {
             QFile::link(w + QStringLiteral("/brimwell.sqlite3"),
                         w + QStringLiteral("/brimwell.sqlite3-shm"));
         },
         "database_path_invalid"},
        {"lock file is a link",
         [](const QString& w) {
             QFile::remove(w + QStringLiteral("/database.owner"));
             QFile::link(w + QStringLiteral("/brimwell.sqlite3"),
                         w + QStringLiteral("/database.owner"));
         },
         "owner_path_invalid"},
        {"seed beside a database",
         [](const QString& w) { writeFile(w + QStringLiteral("/brimwell.sqlite3.replica-seed")); },
         "replica_initialization_interrupted"},
        {"seed journal that is a directory",
         [](const QString& w) {
             QDir().mkdir(w + QStringLiteral("/brimwell.sqlite3.replica-seed-journal"));
         },
         "replica_initialization_interrupted"},
        {"seed for an existing workspace", {}, "replica_seed_requires_new_workspace"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(QDir(workspace()).removeRecursively());
        createWorkspace();
        if (item.prepare) {
            item.prepare(workspace());
        }
        const auto before = treeSnapshot(root());
        auto options = item.prepare ? creating() : seeded(TestSeed::Kind::portfolio);
        EXPECT_EQ(failureOf(openOwner(options)), text(item.expected));
        EXPECT_EQ(treeSnapshot(root()), before);
        if (std::string(item.expected) != "owner_path_invalid") {
            EXPECT_EQ(leaseState(), QStringLiteral("free"));
        }
    }
}

TEST_F(DesktopDatabaseOwnerTest, AWorkspaceReachedThroughALinkIsRefusedWithoutChange) {
    createWorkspace();
    ASSERT_TRUE(QFile::link(workspace(), root() + QStringLiteral("/Workspace")));
    const auto before = treeSnapshot(root());
    EXPECT_EQ(failureOf(openOwner({}, root() + QStringLiteral("/Workspace"))),
              QStringLiteral("workspace_path_redirected"));
    EXPECT_EQ(treeSnapshot(root()), before);
}

TEST_F(DesktopDatabaseOwnerTest, AMissingWorkspaceIsCreatedOnlyWhenAsked) {
    EXPECT_EQ(failureOf(openOwner()), QStringLiteral("workspace_missing"));
    EXPECT_FALSE(QFile::exists(database()));
    EXPECT_EQ(leaseState(), QStringLiteral("free"));
    auto owner = openReady(creating());
    ASSERT_TRUE(owner);
    EXPECT_TRUE(QFile::exists(database()));
}

TEST_F(DesktopDatabaseOwnerTest, SeedingBuildsTheWorkspaceFromTheSeedRowsOrLeavesNothing) {
    struct Case {
        TestSeed::Kind kind;
        bool createIfMissing;
        const char* expected;
    };
    const QList<Case> cases = {
        {TestSeed::Kind::portfolio, false, "replica_seed_requires_new_workspace"},
        {TestSeed::Kind::refuses, true, "replica_seed_database_not_empty"},
        {TestSeed::Kind::orphanSettings, true, "replica_seed_foreign_keys"},
        {TestSeed::Kind::portfolio, true, "ok"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.expected);
        auto opened = openOwner(seeded(item.kind, item.createIfMissing));
        EXPECT_EQ(failureOf(opened), text(item.expected));
        // A failed seeding leaves no seed file, so the next open is not blocked.
        QStringList left = QDir(workspace()).entryList(QDir::Files);
        left.removeAll(QStringLiteral("database.owner"));
        if (std::string(item.expected) != "ok") {
            EXPECT_EQ(left, QStringList());
            continue;
        }
        EXPECT_EQ(opened.result()->portfolioId(), std::optional<QString>(text(seededPortfolio)));
        EXPECT_EQ(failureOf(opened.result()->close({})), QStringLiteral("ok"));
        EXPECT_EQ(rowsOf(database(), QStringLiteral("SELECT display_name FROM portfolios")),
                  QStringList{QStringLiteral("Seeded")});
    }
}

TEST_F(DesktopDatabaseOwnerTest, SeedLeftoversWithoutADatabaseNeverBecameAWorkspace) {
    ASSERT_TRUE(QDir().mkpath(workspace()));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        writeFile(database() + QStringLiteral(".replica-seed") + QLatin1String(suffix));
    }
    auto owner = openReady(seeded(TestSeed::Kind::portfolio));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->portfolioId(), std::optional<QString>(text(seededPortfolio)));
    EXPECT_FALSE(QFile::exists(database() + QStringLiteral(".replica-seed-journal")));
}

TEST_F(DesktopDatabaseOwnerTest, ObjectsAddedByHandAreRefusedWithTheFileUnchanged) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    const QList<Case> cases = {
        {"CREATE INDEX by_hand ON portfolios(display_name)", "migration_source_invalid"},
        {"ALTER TABLE portfolios ADD COLUMN by_hand TEXT", "migration_source_invalid"},
        // Passes the migration's check as a sync store object; the fingerprint has the store
        // verify it.
        {"CREATE TABLE bw_sync_by_hand (id TEXT)", "sync_schema_drift"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.sql);
        ASSERT_TRUE(QDir(workspace()).removeRecursively());
        createWorkspace();
        ASSERT_EQ(testing::runSqliteShell(database(), QString::fromLatin1(item.sql)).exitCode, 0);
        const auto before = treeSnapshot(root());
        EXPECT_EQ(failureOf(openOwner()), text(item.expected));
        EXPECT_EQ(treeSnapshot(root()), before);
        EXPECT_EQ(leaseState(), QStringLiteral("free"));
    }
}

// A replacement interrupted after its swap: the next open rolls it back unless it was settled,
// and either way leaves no transaction behind.
TEST_F(DesktopDatabaseOwnerTest, OpenSettlesAReplacementAnEarlierRunLeft) {
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled);
        ASSERT_TRUE(QDir(workspace()).removeRecursively());
        createWorkspace();
        const RecoveryFiles files(workspace());
        const auto prior = files.fingerprint(workspace());
        ASSERT_TRUE(prior);
        ASSERT_TRUE(files.begin(*prior));
        ASSERT_EQ(testing::runSqliteShell(
                      RecoveryFiles::database(files.candidate()),
                      QStringLiteral("INSERT INTO portfolios (id, display_name, is_active, "
                                     "created_at, updated_at, archived_at) VALUES "
                                     "('01920000-0000-7000-8000-0000000000bb', 'Candidate', 0, "
                                     "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
                                     "NULL)"))
                      .exitCode,
                  0);
        const auto next = files.fingerprint(files.candidate());
        ASSERT_TRUE(next);
        ASSERT_TRUE(files.plan(*prior, *next));
        ASSERT_TRUE(files.promote());
        if (settled) {
            ASSERT_TRUE(files.markCommitted());
        }

        auto owner = openReady();
        ASSERT_TRUE(owner);
        ASSERT_EQ(failureOf(owner->close({})), QStringLiteral("ok"));
        EXPECT_EQ(rowsOf(database(), QStringLiteral("SELECT count(*) FROM portfolios")),
                  QStringList{settled ? QStringLiteral("2") : QStringLiteral("1")});
        EXPECT_FALSE(QFileInfo::exists(files.transaction()));
    }
}

// The child side of the process tests; skipped when the test executable runs normally.
TEST(DesktopDatabaseOwnerChild, HoldsTheWorkspaceUntilKilled) {
    const QString directory = qEnvironmentVariable("CORVEL_OWNER_CHILD_WORKSPACE");
    if (directory.isEmpty()) {
        GTEST_SKIP() << "runs only as the second process of an owner test";
    }
    auto opened = DesktopDatabaseOwner::open(
        directory, std::make_shared<domain::DomainIdGenerator>(),
        DatabaseSyncBinding{std::make_shared<testing::TransactionSectionAttacher>()});
    ASSERT_EQ(failureOf(opened), QStringLiteral("ok"));
    std::cout << "ready" << std::endl;
    std::getchar();  // until killed
}

TEST(DesktopDatabaseOwnerChild, MigratesUntilKilledInTheSwap) {
    const QString file = qEnvironmentVariable("CORVEL_OWNER_CHILD_MIGRATE");
    if (file.isEmpty()) {
        GTEST_SKIP() << "runs only as the second process of an owner test";
    }
    const int killAt = qEnvironmentVariableIntValue("CORVEL_OWNER_CHILD_RENAME");
    int renames = 0;
    PortfolioFileMigrationRunner::Options options;
    options.faults.failRename = [&](const QString&, const QString&) {
        if (++renames == killAt) {
            std::raise(SIGKILL);
        }
        return 0;
    };
    PortfolioFileMigrationRunner runner(file, std::make_shared<domain::DomainIdGenerator>(),
                                        &configureDesktopSqlite, options);
    (void)runner.migrate();
}

TEST_F(DesktopDatabaseOwnerTest, ASecondProcessIsRefusedAtOnceUntilTheFirstIsKilled) {
    createWorkspace();
    QProcess child;
    testing::startChild(child,
                        QStringLiteral("DesktopDatabaseOwnerChild.HoldsTheWorkspaceUntilKilled"),
                        {{QStringLiteral("CORVEL_OWNER_CHILD_WORKSPACE"), workspace()}});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("ready") && child.waitForReadyRead(60000)) {
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("ready")) << output.toStdString();

    auto refused = openOwner();
    EXPECT_EQ(failureOf(refused), QStringLiteral("workspace_in_use"));

    child.kill();  // SIGKILL: no close, no release
    ASSERT_TRUE(child.waitForFinished());
    auto owner = openReady();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->state(), DatabaseOwnerState::ready);
}

// An older workspace whose migration is killed at each rename of the runner's swap: the next
// open brings back whatever was moved aside and migrates again, keeping the data.
TEST_F(DesktopDatabaseOwnerTest, AMigrationKilledInItsSwapDoesNotBlockTheNextOpen) {
    for (int killAt = 1; killAt <= 2; ++killAt) {
        SCOPED_TRACE(killAt);
        ASSERT_TRUE(QDir(workspace()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(workspace()));
        {
            auto connection = sqlite::Connection::open(database());
            ASSERT_TRUE(connection);
            ASSERT_TRUE(configureDesktopSqlite(*connection));
            ASSERT_TRUE(buildPortfolioSchemaAtVersion(*connection, 60));
            ASSERT_TRUE(connection->exec(
                "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at, "
                "archived_at) VALUES ('01920000-0000-7000-8000-0000000000aa', 'Kept', 1, "
                "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', NULL)"));
        }
        QProcess child;
        testing::startChild(
            child, QStringLiteral("DesktopDatabaseOwnerChild.MigratesUntilKilledInTheSwap"),
            {{QStringLiteral("CORVEL_OWNER_CHILD_MIGRATE"), database()},
             {QStringLiteral("CORVEL_OWNER_CHILD_RENAME"), QString::number(killAt)}});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        // Killed before the first rename the file is still in place; before the second, only
        // the original's name holds it.
        EXPECT_EQ(QFile::exists(database()), killAt == 1);

        auto owner = openReady();
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->portfolioId(),
                  std::optional<QString>(QStringLiteral("01920000-0000-7000-8000-0000000000aa")));
        ASSERT_EQ(failureOf(owner->close({})), QStringLiteral("ok"));
        EXPECT_EQ(rowsOf(database(), QStringLiteral("PRAGMA user_version")),
                  QStringList{QStringLiteral("61")});
    }
}

TEST_F(DesktopDatabaseOwnerTest, MigrationLeftoversBlockOnlyWhenTheyMayHoldTheWorkspace) {
    struct Case {
        const char* name;
        QStringList files;
        const char* expected;
    };
    const QList<Case> cases = {
        {"staged copies and set-aside failures",
         {QStringLiteral("brimwell.sqlite3.migration-stage-17"),
          QStringLiteral("brimwell.sqlite3.migration-stage-17-journal"),
          QStringLiteral("brimwell.sqlite3.migration-stage-9.failed"),
          QStringLiteral("brimwell.sqlite3.migration-stage-9.failed-wal")},
         "ok"},
        {"two originals",
         {QStringLiteral("brimwell.sqlite3.migration-original-1"),
          QStringLiteral("brimwell.sqlite3.migration-original-2")},
         "migration_recovery_required"},
        {"an original's log without it",
         {QStringLiteral("brimwell.sqlite3.migration-original-1-wal")},
         "migration_recovery_required"},
        {"an unknown entry",
         {QStringLiteral("brimwell.sqlite3.migration-other")},
         "migration_recovery_required"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(QDir(workspace()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(workspace()));
        for (const QString& name : item.files) {
            writeFile(workspace() + u'/' + name);
        }
        const auto before = treeSnapshot(root());
        auto opened = openOwner(creating());
        EXPECT_EQ(failureOf(opened), text(item.expected));
        if (std::string(item.expected) != "ok") {
            auto after = treeSnapshot(root());
            after.remove(QStringLiteral("workspace/database.owner"));
            EXPECT_EQ(after, before);
        }
    }
}

}  // namespace
}  // namespace corvel::data
