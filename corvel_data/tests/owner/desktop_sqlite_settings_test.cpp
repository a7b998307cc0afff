#include "corvel_data/owner/desktop_sqlite_settings.h"

#include "corvel_data/migrations/portfolio_file_migration_runner.h"
#include "corvel_data/schema/portfolio_schema_snapshot.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

class DesktopSqliteSettings : public sqlite::testing::SqliteTest {
protected:
    static QStringList settingsOf(sqlite::Connection& connection) {
        QStringList values;
        for (const char* pragma : {"PRAGMA foreign_keys", "PRAGMA journal_mode",
                                   "PRAGMA synchronous", "PRAGMA busy_timeout"}) {
            values << rows(connection, pragma);
        }
        return values;
    }
};

TEST_F(DesktopSqliteSettings, EveryConnectionGetsTheSameFourSettings) {
    // A plain open with foreign keys off and a short busy timeout, so each setting shows.
    sqlite::OpenOptions plain;
    plain.foreignKeys = false;
    plain.busyTimeout = std::chrono::milliseconds(1);
    sqlite::Connection connection = open("brimwell.sqlite3", plain);
    ASSERT_TRUE(configureDesktopSqlite(connection));
    EXPECT_EQ(settingsOf(connection), QStringList({"1", "wal", "2", "5000"}));

    // A second connection on the file in WAL already gets the same.
    sqlite::Connection second = open("brimwell.sqlite3", plain);
    ASSERT_TRUE(configureDesktopSqlite(second));
    EXPECT_EQ(settingsOf(second), QStringList({"1", "wal", "2", "5000"}));
}

TEST_F(DesktopSqliteSettings, ASettingSqliteWouldKeepFailsTheSetUp) {
    // Foreign keys cannot change inside a transaction; an in-memory database cannot use WAL.
    sqlite::OpenOptions plain;
    plain.foreignKeys = false;
    sqlite::Connection inTransaction = open("busy.sqlite3", plain);
    auto transaction = inTransaction.beginTransaction(sqlite::TransactionKind::Immediate);
    ASSERT_TRUE(transaction);
    EXPECT_FALSE(configureDesktopSqlite(inTransaction));

    auto memory = sqlite::Connection::open(QStringLiteral(":memory:"));
    ASSERT_TRUE(memory);
    EXPECT_FALSE(configureDesktopSqlite(*memory));
}

TEST_F(DesktopSqliteSettings, TheMigrationRunnerCreatesAWalFileWithThem) {
    const QString path = pathOf("brimwell.sqlite3");
    PortfolioFileMigrationRunner runner(path, std::make_shared<domain::DomainIdGenerator>(),
                                        &configureDesktopSqlite);
    const MigrationRunResult result = runner.migrate();
    ASSERT_TRUE(std::holds_alternative<MigrationRunSucceeded>(result));
    sqlite::Connection connection = open("brimwell.sqlite3");
    EXPECT_EQ(rows(connection, "PRAGMA journal_mode"), QStringList({"wal"}));
    auto snapshot = capturePortfolioSchemaSnapshot(connection);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->fingerprint(), QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
}

}  // namespace
}  // namespace corvel::data
