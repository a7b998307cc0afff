#include "corvel_data/tests/sqlite/sqlite_test_support.h"

namespace corvel::data::sqlite::testing {
namespace {

using namespace std::chrono_literals;

class TransactionTest : public SqliteTest {
protected:
    void SetUp() override {
        ok(
            db.exec("CREATE TABLE t (v INTEGER);"
                    "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                    "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id)"
                    "                    DEFERRABLE INITIALLY DEFERRED);"));
    }

    QStringList values() { return rows(db, "SELECT v FROM t ORDER BY v"); }

    static OpenOptions walNoWait() {
        OpenOptions options;
        options.busyTimeout = 0ms;
        options.journalMode = JournalMode::Wal;
        return options;
    }

    Connection db = open(QStringLiteral("tx.sqlite3"), walNoWait());
};

TEST_F(TransactionTest, GuardRollsBackUnlessCommitted) {
    {
        auto transaction = db.beginTransaction();
        ASSERT_TRUE(transaction.has_value());
        ok(db.run("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(values().isEmpty());

    auto transaction = db.beginTransaction();
    ok(db.run("INSERT INTO t VALUES (2)"));
    ok(transaction->commit());
    EXPECT_FALSE(transaction->isActive());
    EXPECT_EQ(transaction->commit().error().primaryCode(), 21);
    Connection other = open(QStringLiteral("tx.sqlite3"));
    EXPECT_EQ(rows(other, "SELECT v FROM t"), QStringList{QStringLiteral("2")});

    auto undone = db.beginTransaction();
    ok(db.run("INSERT INTO t VALUES (3)"));
    ok(undone->rollback());
    EXPECT_FALSE(undone->isActive());
    EXPECT_EQ(values(), QStringList{QStringLiteral("2")});
}

TEST_F(TransactionTest, KindDecidesWhenTheWriteLockIsTaken) {
    Connection other = open(QStringLiteral("tx.sqlite3"), walNoWait());
    const std::pair<TransactionKind, bool> cases[] = {{TransactionKind::Deferred, false},
                                                      {TransactionKind::Immediate, true},
                                                      {TransactionKind::Exclusive, true}};
    for (const auto& [kind, locksAtBegin] : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto transaction = db.beginTransaction(kind);
        ASSERT_TRUE(transaction.has_value());
        auto write = other.run("INSERT INTO t VALUES (9)");
        EXPECT_EQ(!write.has_value(), locksAtBegin);
        if (!write) {
            EXPECT_TRUE(write.error().isBusy());
        }
    }
}

TEST_F(TransactionTest, TransactionsDoNotNest) {
    auto outer = db.beginTransaction();
    auto inner = db.beginTransaction();
    ASSERT_FALSE(inner.has_value());
    EXPECT_EQ(inner.error().primaryCode(), 1);
    EXPECT_TRUE(outer->isActive());
}

TEST_F(TransactionTest, DeferredForeignKeyViolationFailsTheCommitAndKeepsItOpen) {
    auto transaction = db.beginTransaction();
    ok(db.run("INSERT INTO child VALUES (7)"));  // deferred: accepted for now
    auto committed = transaction->commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().extendedCode(), 787);
    EXPECT_EQ(committed.error().operation(), QStringLiteral("exec"));
    EXPECT_TRUE(transaction->isActive());
    EXPECT_TRUE(db.inTransaction());

    // Repaired inside the same transaction, the retry commits.
    ok(db.run("INSERT INTO parent VALUES (7)"));
    ok(transaction->commit());
    EXPECT_EQ(rows(db, "SELECT parent_id FROM child"), QStringList{QStringLiteral("7")});

    {
        auto abandoned = db.beginTransaction();
        ok(db.run("INSERT INTO child VALUES (8)"));
        EXPECT_FALSE(abandoned->commit().has_value());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rows(db, "SELECT parent_id FROM child"), QStringList{QStringLiteral("7")});
}

TEST_F(TransactionTest, BusyCommitKeepsTheTransactionForARetry) {
    // Rollback journal: a reader's shared lock keeps the writer from committing.
    OpenOptions options;
    options.busyTimeout = 0ms;
    options.journalMode = JournalMode::Delete;
    Connection writer = open(QStringLiteral("journal.sqlite3"), options);
    Connection reader = open(QStringLiteral("journal.sqlite3"), options);
    ok(writer.exec("CREATE TABLE t (v); INSERT INTO t VALUES (1);"));

    auto reading = reader.beginTransaction();
    EXPECT_EQ(reader.scalar<std::int64_t>("SELECT count(*) FROM t")->value(), 1);
    auto writing = writer.beginTransaction();
    ok(writer.run("INSERT INTO t VALUES (2)"));
    auto committed = writing->commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().primaryCode(), 5);
    EXPECT_TRUE(writing->isActive());

    ok(reading->commit());
    ok(writing->commit());
    EXPECT_EQ(reader.scalar<std::int64_t>("SELECT count(*) FROM t")->value(), 2);
}

TEST_F(TransactionTest, TransactionRolledBackBySqliteIsReportedAtCommit) {
    ok(
        db.exec("CREATE TRIGGER t_guard BEFORE INSERT ON t WHEN NEW.v < 0"
                " BEGIN SELECT RAISE(ROLLBACK, 'negative_value'); END;"));
    auto transaction = db.beginTransaction();
    ok(db.run("INSERT INTO t VALUES (1)"));
    auto refused = db.run("INSERT INTO t VALUES (-1)");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), QStringLiteral("negative_value"));
    EXPECT_FALSE(db.inTransaction());

    auto committed = transaction->commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_FALSE(transaction->isActive());
    EXPECT_TRUE(values().isEmpty());
    // The connection is usable again.
    ok(db.run("INSERT INTO t VALUES (5)"));
    EXPECT_EQ(values(), QStringList{QStringLiteral("5")});

    auto rolledBackBySqlite = db.beginTransaction();
    EXPECT_FALSE(db.run("INSERT INTO t VALUES (-2)").has_value());
    ok(rolledBackBySqlite->rollback());
}

TEST_F(TransactionTest, NestedSavepointRollbackKeepsTheOuterWork) {
    auto transaction = db.beginTransaction();
    ok(db.run("INSERT INTO t VALUES (1)"));
    auto outer = db.savepoint();
    ASSERT_TRUE(outer.has_value());
    ok(db.run("INSERT INTO t VALUES (2)"));
    {
        auto inner = db.savepoint();
        ASSERT_TRUE(inner.has_value());
        EXPECT_NE(inner->name(), outer->name());
        ok(db.run("INSERT INTO t VALUES (3)"));
        auto innermost = db.savepoint();
        ok(db.run("INSERT INTO t VALUES (4)"));
        ok(innermost->release());
        ok(inner->rollback());
        EXPECT_FALSE(inner->isActive());
        EXPECT_FALSE(innermost->isActive());
    }
    {
        auto dropped = db.savepoint();
        ok(db.run("INSERT INTO t VALUES (5)"));
    }  // destroyed unreleased: rolled back
    ok(outer->release());
    EXPECT_EQ(outer->release().error().primaryCode(), 21);
    ok(transaction->commit());
    EXPECT_EQ(values(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(TransactionTest, SavepointWithoutTransactionCommitsOnRelease) {
    {
        auto savepoint = db.savepoint();
        ok(db.run("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(values().isEmpty());

    auto savepoint = db.savepoint();
    ok(db.run("INSERT INTO t VALUES (2)"));
    ok(savepoint->release());
    EXPECT_FALSE(db.inTransaction());
    Connection other = open(QStringLiteral("tx.sqlite3"));
    EXPECT_EQ(rows(other, "SELECT v FROM t"), QStringList{QStringLiteral("2")});
}

}  // namespace
}  // namespace corvel::data::sqlite::testing
