#include "corvel_data/database/migration_registry.h"
#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/tests/migrations/workspace_fixture.h"

#include "test_support/qt_test_printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvel::data {
namespace {

// Where a process opening the workspace in place dies with SIGKILL, relative to one ladder step
// (or to the creation of a new file).
enum class KillPoint {
    beforeStep,  // at the step's beforeApply boundary
    insideStep,  // at the middle statement of the step's transaction
    atCommit,    // as the step's COMMIT is about to run
    afterStep,   // at the step's afterApply boundary
};

class RoomProbe final : public domain::StorageCapacityProbe {
public:
    bool hasCapacityForDatabaseOpen() const override { return true; }
};

[[noreturn]] void die() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(99);
}

// Follows the statements of a connection on its trace while armed: counts them or, when
// killing, kills the process at the chosen statement inside a transaction, either the
// `midpoint`-th one or the `occurrence`-th one that starts with `prefix`.
struct StatementWatch {
    bool killing = false;
    int midpoint = 0;
    const char* prefix = nullptr;
    int occurrence = 1;
    bool armed = false;
    int seen = 0;
    int matched = 0;

    static int onStatement(unsigned, void* context, void* statement, void* text) {
        auto* watch = static_cast<StatementWatch*>(context);
        if (!watch->armed) {
            return 0;
        }
        ++watch->seen;
        if (!watch->killing ||
            sqlite3_get_autocommit(sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement))) != 0) {
            return 0;
        }
        if (watch->midpoint > 0 && watch->seen >= watch->midpoint) {
            die();
        }
        const char* sql = static_cast<const char*>(text);
        if (watch->prefix != nullptr &&
            std::strncmp(sql, watch->prefix, std::strlen(watch->prefix)) == 0 &&
            ++watch->matched >= watch->occurrence) {
            die();
        }
        return 0;
    }

    static StatementWatch killingAt(KillPoint point, int statementsOfStep) {
        StatementWatch watch;
        watch.killing = true;
        if (point == KillPoint::insideStep) {
            watch.midpoint = statementsOfStep / 2;
        } else if (point == KillPoint::atCommit) {
            watch.prefix = "COMMIT";
        }
        return watch;
    }
};

class KilledWorkspaceOpen : public sqlite::testing::SqliteTest {
protected:
    QString path = pathOf(QStringLiteral("brimwell.sqlite3"));

    QString fixture(int version) const {
        return pathOf(QStringLiteral("fixtures/v%1.sqlite3").arg(version));
    }

    // Opens `file` in place through the gateway, the public way in, with the desktop settings
    // (minus durability, which a killed process does not need) and `watch` on its trace.
    PortfolioDatabaseOpenResult openInPlace(const QString& file, StatementWatch* watch,
                                            MigrationBoundaryObserver observer = {}) {
        PortfolioDatabaseOpenArguments arguments;
        arguments.clock = &testing::fixtureClock;
        arguments.connectionFactory =
            [file, watch]() -> std::expected<sqlite::Connection, sqlite::SqliteError> {
            sqlite::OpenOptions options;
            options.journalMode = sqlite::JournalMode::Wal;
            options.synchronous = sqlite::Synchronous::Off;
            auto connection = sqlite::Connection::open(file, options);
            if (connection && watch != nullptr) {
                sqlite3_trace_v2(connection->nativeHandle(), SQLITE_TRACE_STMT,
                                 &StatementWatch::onStatement, watch);
            }
            return connection;
        };
        arguments.idGenerator = std::make_shared<domain::DomainIdGenerator>();
        arguments.migrationStrategy = std::make_shared<PortfolioSchemaMigration>();
        arguments.capacityProbe = std::make_shared<RoomProbe>();
        arguments.migrationBoundaryObserver = std::move(observer);
        return PortfolioDatabaseGateway::open(std::move(arguments));
    }

    // The statements each step of the ladder runs between its boundaries, from one climb of
    // v1 to 61; the middle one is where insideStep kills.
    std::map<int, int> statementsPerStep() {
        const QString climb = pathOf(QStringLiteral("climb.sqlite3"));
        EXPECT_TRUE(QFile::copy(fixture(1), climb));
        StatementWatch watch;
        std::map<int, int> counts;
        auto opened =
            openInPlace(climb, &watch,
                        [&](const PortfolioMigrationDescriptor& descriptor,
                            MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
                            watch.armed = phase == MigrationBoundaryPhase::beforeApply;
                            if (watch.armed) {
                                watch.seen = 0;
                            } else {
                                counts[descriptor.version()] = watch.seen;
                            }
                            return {};
                        });
        EXPECT_TRUE(std::holds_alternative<PortfolioDatabaseReady>(opened));
        return counts;
    }

    // Runs `work` in a child process and requires that it died of SIGKILL.
    template <class Work>
    void killedChild(const Work& work) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            work();
            ::_exit(3);  // never killed: the point was not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        ASSERT_EQ(WTERMSIG(status), SIGKILL);
    }

    // The version the file says it is at, by its user version, metadata row and history; -1
    // when they disagree.
    int versionOnFile() {
        sqlite::Connection connection = testing::openFile(path);
        const int user = connection.userVersion().value();
        const QStringList metadata = rows(connection, "SELECT schema_version FROM schema_metadata");
        const QStringList history = rows(connection, "SELECT count(*) FROM migration_history");
        if (metadata != QStringList{QString::number(user)} ||
            history != QStringList{QString::number(user)}) {
            ADD_FAILURE() << "user version " << user << ", metadata "
                          << metadata.join(u',').toStdString() << ", history "
                          << history.join(u',').toStdString();
            return -1;
        }
        return user;
    }

    // Opens the file again: it reaches 61 with the fresh schema and the fixture's rows.
    void reopensToTheFreshSchema() {
        auto opened = openInPlace(path, nullptr);
        if (auto* failed = std::get_if<PortfolioDatabaseOpenFailed>(&opened)) {
            FAIL() << "reopen failed: " << failed->failure.code().toStdString();
        }
        auto gateway = std::move(std::get<PortfolioDatabaseReady>(opened).gateway);
        sqlite::Connection& connection = gateway->database().connection();
        EXPECT_EQ(connection.userVersion().value(), 61);
        EXPECT_EQ(testing::fingerprintOf(connection),
                  QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
        EXPECT_EQ(rows(connection,
                       "SELECT id, display_name, currency_code, locale_tag FROM portfolios JOIN "
                       "portfolio_settings ON portfolio_id = id"),
                  QStringList{QStringLiteral("%1|Lake houses|EUR|de-DE")
                                  .arg(QLatin1String(testing::fixturePortfolioId))});
        EXPECT_EQ(rows(connection, "SELECT count(*) FROM audit_events"), QStringList{"1"});
        gateway->dispose();
    }
};

class InterruptedUpgrade : public KilledWorkspaceOpen,
                           public ::testing::WithParamInterface<KillPoint> {};

// A new file is created in one transaction: killed inside it, the file holds nothing and the
// next open creates it again.
TEST_F(KilledWorkspaceOpen, KilledCreationLeavesAnEmptyFileTheNextOpenCreates) {
    struct Case {
        const char* prefix;
        int occurrence;
    };
    // At the first trigger, halfway through the history, and at the commit.
    for (const Case c : {Case{"CREATE TRIGGER", 1}, Case{"INSERT INTO migration_history", 30},
                         Case{"COMMIT", 1}}) {
        SCOPED_TRACE(c.prefix);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path + QLatin1String(suffix));
        }
        killedChild([&] {
            StatementWatch watch;
            watch.killing = true;
            watch.armed = true;
            watch.prefix = c.prefix;
            watch.occurrence = c.occurrence;
            (void)openInPlace(path, &watch);
        });
        if (HasFatalFailure()) {
            return;
        }
        {
            sqlite::Connection connection = testing::openFile(path);
            EXPECT_EQ(connection.userVersion().value(), 0);
            EXPECT_EQ(rows(connection, "SELECT count(*) FROM sqlite_master"), QStringList{"0"});
        }
        auto opened = openInPlace(path, nullptr);
        ASSERT_TRUE(std::holds_alternative<PortfolioDatabaseReady>(opened));
        auto gateway = std::move(std::get<PortfolioDatabaseReady>(opened).gateway);
        sqlite::Connection& connection = gateway->database().connection();
        EXPECT_EQ(connection.userVersion().value(), 61);
        EXPECT_EQ(testing::fingerprintOf(connection),
                  QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
        EXPECT_EQ(rows(connection, "SELECT display_name FROM portfolios"),
                  QStringList{"My Portfolio"});
        gateway->dispose();
    }
}

// A process killed anywhere in a step leaves the file at the version before it, killed after
// the step at the step's version; either way the next open finishes the upgrade.
TEST_P(InterruptedUpgrade, KillAtEveryStepLeavesAFileTheNextOpenUpgrades) {
    ASSERT_TRUE(QDir(pathOf(QString())).mkdir(QStringLiteral("fixtures")));
    testing::writeWorkspaceAtEveryVersion([this](int version) { return fixture(version); });
    const KillPoint point = GetParam();
    const std::map<int, int> counts = statementsPerStep();
    ASSERT_EQ(counts.size(), 60u);
    for (int version = 2; version <= portfolioSchemaVersion; ++version) {
        SCOPED_TRACE(version);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path + QLatin1String(suffix));
        }
        ASSERT_TRUE(QFile::copy(fixture(version - 1), path));
        killedChild([&] {
            StatementWatch watch = StatementWatch::killingAt(point, counts.at(version));
            (void)openInPlace(
                path, &watch,
                [&](const PortfolioMigrationDescriptor& descriptor,
                    MigrationBoundaryPhase phase) -> std::expected<void, PersistenceError> {
                    if (descriptor.version() != version) {
                        return {};
                    }
                    const bool before = phase == MigrationBoundaryPhase::beforeApply;
                    if ((before && point == KillPoint::beforeStep) ||
                        (!before && point == KillPoint::afterStep)) {
                        die();
                    }
                    watch.armed = before;
                    return {};
                });
        });
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(versionOnFile(), point == KillPoint::afterStep ? version : version - 1);
        reopensToTheFreshSchema();
    }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, InterruptedUpgrade,
                         ::testing::Values(KillPoint::beforeStep, KillPoint::insideStep,
                                           KillPoint::atCommit, KillPoint::afterStep),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                             switch (info.param) {
                                 case KillPoint::beforeStep:
                                     return "BeforeStep";
                                 case KillPoint::insideStep:
                                     return "InsideStep";
                                 case KillPoint::atCommit:
                                     return "AtCommit";
                                 case KillPoint::afterStep:
                                     return "AfterStep";
                             }
                             return "Unknown";
                         });

}  // namespace
}  // namespace corvel::data
