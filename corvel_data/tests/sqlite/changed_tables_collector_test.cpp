#include "corvel_data/tests/sqlite/failing_sync_vfs.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

namespace corvel::data::sqlite::testing {
namespace {

using namespace std::chrono_literals;

class ChangedTablesTest : public SqliteTest {
protected:
    void SetUp() override {
        ok(db.exec(R"sql(
            CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, v);
            CREATE TABLE b (v);
            CREATE TABLE c (v);
            CREATE TABLE keyed (k TEXT PRIMARY KEY, v) WITHOUT ROWID;
            CREATE TABLE log (what);
            CREATE TRIGGER b_logged AFTER INSERT ON b BEGIN INSERT INTO log VALUES ('b'); END;
            CREATE TABLE parent (id INTEGER PRIMARY KEY);
            CREATE TABLE child (parent_id INTEGER REFERENCES parent(id)
                                DEFERRABLE INITIALLY DEFERRED);
            INSERT INTO c VALUES (1), (2);
        )sql"));
        db.setChangedTablesHandler([this](const QStringList& tables) { reports << tables; });
    }

    static QStringList list(std::initializer_list<const char*> names) {
        QStringList result;
        for (const char* name : names) {
            result << QString::fromUtf8(name);
        }
        return result;
    }

    Connection db = open();
    QList<QStringList> reports;
};

TEST_F(ChangedTablesTest, AutocommitStatementsReportWhatTheyChanged) {
    struct Case {
        const char* sql;
        QStringList expected;
    };
    const Case cases[] = {
        {"INSERT INTO a (v) VALUES (1)", list({"a"})},     // sqlite_sequence is not reported
        {"INSERT INTO b VALUES (1)", list({"b", "log"})},  // the trigger's table too
        {"DELETE FROM c", list({"c"})},                    // no WHERE: SQLite's truncate shortcut
        {"INSERT INTO keyed VALUES ('x', 1)", list({"keyed"})},
        {"INSERT OR REPLACE INTO keyed VALUES ('x', 2)", list({"keyed"})},
        {"UPDATE a SET v = 2", list({"a"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        reports.clear();
        ok(db.run(c.sql));
        EXPECT_EQ(reports, QList<QStringList>{c.expected});
    }
    reports.clear();
    // No rows changed, temp tables, schema changes and reads report nothing.
    ok(
        db.exec("UPDATE a SET v = 3 WHERE id = -1;"
                "CREATE TEMP TABLE scratch (v); INSERT INTO scratch VALUES (1);"
                "CREATE TABLE d (v); SELECT * FROM a;"));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ChangedTablesTest, TransactionReportsOnceAfterCommitOnly) {
    auto transaction = db.beginTransaction();
    ok(db.run("INSERT INTO b VALUES (1)"));
    ok(db.run("INSERT INTO a (v) VALUES (1)"));
    ok(db.run("INSERT INTO b VALUES (2)"));
    EXPECT_TRUE(reports.isEmpty());
    ok(transaction->commit());
    EXPECT_EQ(reports, QList<QStringList>{list({"a", "b", "log"})});
}

TEST_F(ChangedTablesTest, RollbackReportsNothingAndForgetsItsTables) {
    {
        auto dropped = db.beginTransaction();
        ok(db.run("INSERT INTO a (v) VALUES (1)"));
    }
    auto rolledBack = db.beginTransaction();
    ok(db.run("INSERT INTO b VALUES (1)"));
    ok(rolledBack->rollback());
    EXPECT_TRUE(reports.isEmpty());

    auto committed = db.beginTransaction();
    ok(db.run("UPDATE c SET v = 3"));
    ok(committed->commit());
    EXPECT_EQ(reports, QList<QStringList>{list({"c"})});

    reports.clear();
    ok(
        db.exec("BEGIN; INSERT INTO a (v) VALUES (5); COMMIT;"
                "BEGIN; INSERT INTO b VALUES (5); ROLLBACK;"));
    EXPECT_EQ(reports, QList<QStringList>{list({"a"})});
}

TEST_F(ChangedTablesTest, RolledBackSavepointDropsOnlyItsOwnTables) {
    auto transaction = db.beginTransaction();
    ok(db.run("INSERT INTO c VALUES (3)"));
    {
        auto outer = db.savepoint();
        ok(db.run("INSERT INTO keyed VALUES ('k', 1)"));
        auto inner = db.savepoint();
        ok(db.run("INSERT INTO a (v) VALUES (1)"));
        ok(db.run("INSERT INTO c VALUES (4)"));  // c was changed before as well
        ok(inner->rollback());
        auto released = db.savepoint();
        ok(db.run("UPDATE c SET v = 0 WHERE 0"));
        ok(released->release());
        ok(outer->release());
    }
    {
        auto dropped = db.savepoint();
        ok(db.run("INSERT INTO b VALUES (1)"));
    }
    ok(transaction->commit());
    EXPECT_EQ(reports, QList<QStringList>{list({"c", "keyed"})});
}

TEST_F(ChangedTablesTest, FailedCommitReportsNothing) {
    auto transaction = db.beginTransaction();
    ok(db.run("INSERT INTO child VALUES (1)"));
    ok(db.run("INSERT INTO a (v) VALUES (1)"));
    ASSERT_EQ(transaction->commit().error().extendedCode(), 787);
    EXPECT_TRUE(reports.isEmpty());

    // Repaired and retried, the whole transaction is reported once.
    ok(db.run("INSERT INTO parent VALUES (1)"));
    ok(transaction->commit());
    EXPECT_EQ(reports, QList<QStringList>{list({"a", "child", "parent"})});

    reports.clear();
    {
        auto abandoned = db.beginTransaction();
        ok(db.run("INSERT INTO child VALUES (2)"));
        EXPECT_FALSE(abandoned->commit().has_value());
    }
    ok(db.run("INSERT INTO b VALUES (1)"));
    EXPECT_EQ(reports, QList<QStringList>{list({"b", "log"})});
}

TEST_F(ChangedTablesTest, BusyCommitReportsOnlyWhenTheRetrySucceeds) {
    OpenOptions options;
    options.busyTimeout = 0ms;
    options.journalMode = JournalMode::Delete;
    Connection writer = open(QStringLiteral("journal.sqlite3"), options);
    Connection reader = open(QStringLiteral("journal.sqlite3"), options);
    ok(writer.exec("CREATE TABLE t (v); INSERT INTO t VALUES (1);"));
    QList<QStringList> writerReports;
    writer.setChangedTablesHandler([&](const QStringList& tables) { writerReports << tables; });

    auto reading = reader.beginTransaction();
    ASSERT_TRUE(reader.scalar<std::int64_t>("SELECT count(*) FROM t").has_value());
    auto writing = writer.beginTransaction();
    ok(writer.run("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(writing->commit().error().isBusy());
    EXPECT_TRUE(writerReports.isEmpty());

    ok(reading->commit());
    ok(writing->commit());
    EXPECT_EQ(writerReports, QList<QStringList>{list({"t"})});
}

TEST_F(ChangedTablesTest, CommitFailingAfterTheCommitHookReportsNothing) {
    OpenOptions options;
    options.uri = true;
    options.journalMode = JournalMode::Delete;
    options.synchronous = Synchronous::Full;
    auto faulty =
        Connection::open(QStringLiteral("file:") + pathOf(QStringLiteral("io.sqlite3")) +
                             QStringLiteral("?vfs=") + QString::fromLatin1(FailingSyncVfs::name()),
                         options);
    ASSERT_TRUE(faulty.has_value()) << faulty.error().toString().toStdString();
    ok(faulty->exec("CREATE TABLE t (v); CREATE TABLE u (v);"));
    QList<QStringList> faultyReports;
    faulty->setChangedTablesHandler([&](const QStringList& tables) { faultyReports << tables; });

    auto transaction = faulty->beginTransaction();
    ok(faulty->run("INSERT INTO t VALUES (1)"));
    FailingSyncVfs::arm(true);
    auto committed = transaction->commit();
    FailingSyncVfs::arm(false);
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().primaryCode(), 10);  // SQLITE_IOERR
    EXPECT_FALSE(transaction->isActive());           // SQLite rolled it back
    EXPECT_TRUE(faultyReports.isEmpty());

    ok(faulty->run("INSERT INTO u VALUES (1)"));
    EXPECT_EQ(faultyReports, QList<QStringList>{list({"u"})});
    EXPECT_EQ(faulty->scalar<std::int64_t>("SELECT count(*) FROM t")->value(), 0);
}

TEST_F(ChangedTablesTest, HandlerMayWriteAndCanBeRemoved) {
    bool nested = false;
    db.setChangedTablesHandler([&](const QStringList& tables) {
        reports << tables;
        if (!nested) {
            nested = true;
            ok(db.run("INSERT INTO log VALUES ('from handler')"));
        }
    });
    ok(db.run("INSERT INTO c VALUES (9)"));
    EXPECT_EQ(reports, (QList<QStringList>{list({"c"}), list({"log"})}));

    reports.clear();
    db.setChangedTablesHandler({});
    ok(db.run("INSERT INTO c VALUES (10)"));
    EXPECT_TRUE(reports.isEmpty());
}

}  // namespace
}  // namespace corvel::data::sqlite::testing
