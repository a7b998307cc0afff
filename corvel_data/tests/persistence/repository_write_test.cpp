#include "corvel_data/persistence/repository_write.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvel::data {
namespace {

class RepositoryWriteTest : public sqlite::testing::SqliteTest {
protected:
    void SetUp() override {
        sqlite::OpenOptions options;
        options.journalMode = sqlite::JournalMode::Wal;
        options.busyTimeout = std::chrono::milliseconds(0);
        db = open(QStringLiteral("write.sqlite3"), options);
        ok(db.exec("CREATE TABLE notes (text TEXT NOT NULL)"));
    }

    void insert(const char* text) { ok(db.run("INSERT INTO notes (text) VALUES (?)", text)); }
    QStringList notes() { return rows(db, "SELECT text FROM notes ORDER BY rowid"); }

    sqlite::Connection db = sqlite::Connection::open(QStringLiteral(":memory:")).value();
};

TEST_F(RepositoryWriteTest, OnItsOwnItIsATransactionThatCommitsOrLeavesNothing) {
    {
        auto write = RepositoryWrite::begin(db);
        ASSERT_TRUE(write.has_value());
        EXPECT_FALSE(write->isNested());
        EXPECT_TRUE(db.inTransaction());
        insert("dropped");
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(notes().isEmpty());

    auto write = RepositoryWrite::begin(db);
    insert("kept");
    ASSERT_TRUE(write->commit().has_value());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(notes(), QStringList{"kept"});
}

TEST_F(RepositoryWriteTest, InsideATransactionItJoinsIt) {
    auto outer = db.beginTransaction();
    ASSERT_TRUE(outer.has_value());
    insert("before");
    {
        auto refused = RepositoryWrite::begin(db);
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->isNested());
        insert("refused");
    }
    auto kept = RepositoryWrite::begin(db);
    insert("joined");
    ASSERT_TRUE(kept->commit().has_value());
    EXPECT_TRUE(db.inTransaction());
    EXPECT_EQ(notes(), (QStringList{"before", "joined"}));

    // The enclosing transaction decides: rolled back, the joined write is gone too.
    ASSERT_TRUE(outer->rollback().has_value());
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(RepositoryWriteTest, AWriteLockHeldElsewhereIsBusyBeforeAnythingRuns) {
    sqlite::Connection other = open(QStringLiteral("write.sqlite3"));
    auto held = other.beginTransaction(sqlite::TransactionKind::Immediate);
    ASSERT_TRUE(held.has_value());
    auto write = RepositoryWrite::begin(db);
    ASSERT_FALSE(write.has_value());
    EXPECT_TRUE(write.error().isBusy());
    EXPECT_FALSE(db.inTransaction());
}

}  // namespace
}  // namespace corvel::data
