#include "corvel_data/sqlite/backup.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <climits>

namespace corvel::data::sqlite::testing {
namespace {

using namespace std::chrono_literals;

class BackupTest : public SqliteTest {
protected:
    static OpenOptions wal() {
        OpenOptions options;
        options.journalMode = JournalMode::Wal;
        return options;
    }

    void SetUp() override {
        ok(source.exec(R"sql(
            CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT NOT NULL, payload BLOB);
            CREATE INDEX item_name ON item (name);
            CREATE TABLE note (item_id INTEGER REFERENCES item(id), text TEXT);
            CREATE TRIGGER note_guard BEFORE DELETE ON note
            BEGIN SELECT RAISE(ABORT, 'note_append_only'); END;
        )sql"));
        ok(source.setUserVersion(61));
        auto transaction = source.beginTransaction();
        for (int i = 0; i < 300; ++i) {
            ok(source.run("INSERT INTO item (name, payload) VALUES (?, ?)",
                          QStringLiteral("item %1").arg(i), QByteArray(1000, char(i))));
            ok(source.run("INSERT INTO note VALUES (?, ?)", source.lastInsertRowId(),
                          QString::fromUtf8("n\xC3\xB6te")));
        }
        ok(transaction->commit());
    }

    // Contents of every table, the schema and the user version, as text.
    static QStringList snapshot(Connection& db) {
        QStringList all = rows(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name");
        all << rows(db, "SELECT id, name, hex(payload) FROM item ORDER BY id");
        all << rows(db, "SELECT item_id, text FROM note ORDER BY rowid");
        all << rows(db, "PRAGMA user_version");
        return all;
    }

    static void expectIntact(Connection& db) {
        EXPECT_EQ(rows(db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        EXPECT_TRUE(rows(db, "PRAGMA foreign_key_check").isEmpty());
    }

    Connection source = open(QStringLiteral("source.sqlite3"), wal());
};

TEST_F(BackupTest, CopyToFileEqualsTheLiveSource) {
    // Uncheckpointed pages in the WAL belong to the copy too.
    ok(source.run("UPDATE item SET name = 'renamed' WHERE id = 1"));
    const QString copyPath = pathOf(QStringLiteral("copy.sqlite3"));
    ok(Backup::copyToFile(source, copyPath));

    OpenOptions readOnly;
    readOnly.mode = OpenMode::ReadOnly;
    Connection copy = open(QStringLiteral("copy.sqlite3"), readOnly);
    EXPECT_EQ(snapshot(copy), snapshot(source));
    EXPECT_EQ(copy.scalar<QString>("SELECT name FROM item WHERE id = 1")->value(),
              QStringLiteral("renamed"));
    expectIntact(copy);
    // Triggers come along.
    Connection writable = open(QStringLiteral("copy.sqlite3"));
    EXPECT_EQ(writable.run("DELETE FROM note").error().message(),
              QStringLiteral("note_append_only"));
}

TEST_F(BackupTest, CopyToFileReplacesAnExistingDatabase) {
    {
        Connection old = open(QStringLiteral("copy.sqlite3"));
        ok(old.exec("CREATE TABLE stale (v); INSERT INTO stale VALUES (1);"));
    }
    ok(Backup::copyToFile(source, pathOf(QStringLiteral("copy.sqlite3"))));
    Connection copy = open(QStringLiteral("copy.sqlite3"));
    EXPECT_EQ(snapshot(copy), snapshot(source));
}

TEST_F(BackupTest, StepwiseCopyReportsPagesAndCarriesWritesOfTheSourceConnection) {
    Connection destination = open(QStringLiteral("steps.sqlite3"));
    auto backup = Backup::start(source, destination);
    ASSERT_TRUE(backup.has_value());
    int steps = 0;
    int lastRemaining = INT_MAX;
    for (;;) {
        auto progress = backup->step(10);
        ASSERT_TRUE(progress.has_value()) << progress.error().toString().toStdString();
        ++steps;
        EXPECT_GT(progress->pageCount, 0);
        EXPECT_LT(progress->remainingPages, lastRemaining);
        lastRemaining = progress->remainingPages;
        if (steps == 3) {
            // The source stays usable between steps.
            ok(source.run("INSERT INTO note VALUES (1, 'late')"));
        }
        if (progress->done) {
            EXPECT_EQ(progress->remainingPages, 0);
            break;
        }
    }
    EXPECT_GT(steps, 3);
    EXPECT_EQ(snapshot(destination), snapshot(source));
    expectIntact(destination);
}

TEST_F(BackupTest, BusyDestinationLeavesTheBackupUsable) {
    OpenOptions noWait;
    noWait.busyTimeout = 0ms;
    Connection destination = open(QStringLiteral("dest.sqlite3"), noWait);
    Connection blocker = open(QStringLiteral("dest.sqlite3"), noWait);
    ok(destination.exec("CREATE TABLE before (v)"));

    auto backup = Backup::start(source, destination);
    ASSERT_TRUE(backup.has_value());
    auto locked = blocker.beginTransaction(TransactionKind::Exclusive);
    ASSERT_TRUE(locked.has_value());
    auto busy = backup->step(-1);
    ASSERT_FALSE(busy.has_value());
    EXPECT_TRUE(busy.error().isBusy());

    ok(locked->commit());
    auto done = backup->step(-1);
    ASSERT_TRUE(done.has_value()) << done.error().toString().toStdString();
    EXPECT_TRUE(done->done);
    EXPECT_EQ(snapshot(destination), snapshot(source));
}

TEST_F(BackupTest, AbandonedBackupLeavesTheDestinationAsItWas) {
    Connection destination = open(QStringLiteral("dest.sqlite3"));
    ok(destination.exec("CREATE TABLE kept (v); INSERT INTO kept VALUES ('still here');"));
    {
        auto backup = Backup::start(source, destination);
        auto progress = backup->step(2);
        ASSERT_TRUE(progress.has_value());
        EXPECT_FALSE(progress->done);
    }
    EXPECT_EQ(rows(destination, "SELECT v FROM kept"), QStringList{QStringLiteral("still here")});
    expectIntact(destination);
}

TEST_F(BackupTest, BackupIntoAConnectionInUseIsRefused) {
    Connection destination = open(QStringLiteral("dest.sqlite3"));
    ok(destination.exec("CREATE TABLE d (v)"));
    auto reading = destination.beginTransaction();
    ASSERT_EQ(destination.scalar<std::int64_t>("SELECT count(*) FROM d")->value(), 0);
    auto backup = Backup::start(source, destination);
    ASSERT_FALSE(backup.has_value());
    EXPECT_EQ(backup.error().operation(), QStringLiteral("start backup"));
    EXPECT_FALSE(backup.error().message().isEmpty());
}

}  // namespace
}  // namespace corvel::data::sqlite::testing
