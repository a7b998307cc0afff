#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <QFile>

#include <climits>

namespace corvel::data::sqlite::testing {
namespace {

using namespace std::chrono_literals;

class ConnectionTest : public SqliteTest {};

OpenOptions noWait() {
    OpenOptions options;
    options.busyTimeout = 0ms;
    return options;
}

TEST_F(ConnectionTest, SecondWriterIsBusyWhileFirstHoldsImmediateTransaction) {
    OpenOptions options = noWait();
    options.journalMode = JournalMode::Wal;
    Connection first = open(QStringLiteral("busy.sqlite3"), options);
    Connection second = open(QStringLiteral("busy.sqlite3"), options);
    ok(first.exec("CREATE TABLE t (v INTEGER)"));

    auto held = first.beginTransaction(TransactionKind::Immediate);
    ASSERT_TRUE(held.has_value());
    ok(first.run("INSERT INTO t VALUES (1)"));

    auto write = second.run("INSERT INTO t VALUES (2)");
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().primaryCode(), 5);
    EXPECT_TRUE(write.error().isBusy());
    auto begin = second.beginTransaction(TransactionKind::Immediate);
    ASSERT_FALSE(begin.has_value());
    EXPECT_EQ(begin.error().primaryCode(), 5);
    // WAL lets the reader go on, seeing the last committed state.
    EXPECT_EQ(second.scalar<std::int64_t>("SELECT count(*) FROM t")->value(), 0);

    ok(held->commit());
    ok(second.run("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(rows(second, "SELECT v FROM t ORDER BY v"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(ConnectionTest, OpenFailuresAreValues) {
    const QString missing = pathOf(QStringLiteral("missing.sqlite3"));
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        OpenOptions options;
        options.mode = mode;
        auto connection = Connection::open(missing, options);
        ASSERT_FALSE(connection.has_value());
        EXPECT_EQ(connection.error().primaryCode(), 14);  // SQLITE_CANTOPEN
        EXPECT_EQ(connection.error().operation(), QStringLiteral("open"));
    }
    EXPECT_FALSE(QFile::exists(missing));

    auto withNul =
        Connection::open(pathOf(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b"));
    ASSERT_FALSE(withNul.has_value());
    EXPECT_EQ(withNul.error().primaryCode(), 14);
}

TEST_F(ConnectionTest, FileThatIsNotADatabaseIsReportedAsSuch) {
    QFile file(pathOf(QStringLiteral("junk.sqlite3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    // Settings that read the file fail the open itself.
    OpenOptions wal;
    wal.journalMode = JournalMode::Wal;
    auto refused = Connection::open(file.fileName(), wal);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().extendedCode(), 26);
    EXPECT_TRUE(refused.error().isCorrupt());

    // Otherwise the first statement that reads it does.
    Connection lazy = open(QStringLiteral("junk.sqlite3"));
    auto read = lazy.scalar<std::int64_t>("SELECT count(*) FROM sqlite_schema");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().extendedCode(), 26);
}

TEST_F(ConnectionTest, ReadOnlyOpensRefuseWrites) {
    {
        Connection writer = open();
        ok(writer.exec("CREATE TABLE t (v); INSERT INTO t VALUES (1);"));
    }
    OpenOptions readOnly;
    readOnly.mode = OpenMode::ReadOnly;
    OpenOptions uri;
    uri.uri = true;
    const QString uriPath = QStringLiteral("file:") + pathOf(QStringLiteral("test.sqlite3")) +
                            QStringLiteral("?mode=ro");
    const std::pair<QString, OpenOptions> opens[] = {
        {pathOf(QStringLiteral("test.sqlite3")), readOnly}, {uriPath, uri}};
    for (const auto& [path, options] : opens) {
        SCOPED_TRACE(path.toStdString());
        auto connection = Connection::open(path, options);
        ASSERT_TRUE(connection.has_value()) << connection.error().toString().toStdString();
        EXPECT_TRUE(connection->isReadOnly());
        EXPECT_EQ(connection->scalar<std::int64_t>("SELECT v FROM t")->value(), 1);
        auto write = connection->run("INSERT INTO t VALUES (2)");
        ASSERT_FALSE(write.has_value());
        EXPECT_TRUE(write.error().isReadOnly());
        // A read-only file cannot be switched to WAL; that is an error, not a shrug.
        EXPECT_FALSE(connection->setJournalMode(JournalMode::Wal).has_value());
    }
}

TEST_F(ConnectionTest, OpenOptionsAndPragmaHelpersTakeEffect) {
    OpenOptions options;
    options.journalMode = JournalMode::Wal;
    options.synchronous = Synchronous::Full;
    Connection db = open(QStringLiteral("pragmas.sqlite3"), options);
    EXPECT_EQ(db.journalMode().value(), JournalMode::Wal);
    EXPECT_EQ(db.synchronous().value(), Synchronous::Full);
    EXPECT_TRUE(db.foreignKeys().value());
    EXPECT_FALSE(db.isReadOnly());
    EXPECT_EQ(db.path(), pathOf(QStringLiteral("pragmas.sqlite3")));

    for (Synchronous mode :
         {Synchronous::Off, Synchronous::Normal, Synchronous::Extra, Synchronous::Full}) {
        ok(db.setSynchronous(mode));
        EXPECT_EQ(db.synchronous().value(), mode);
    }
    for (int version : {61, 0, -1, INT_MAX, INT_MIN}) {
        ok(db.setUserVersion(version));
        EXPECT_EQ(db.userVersion().value(), version);
    }
    ok(db.setJournalMode(JournalMode::Delete));
    EXPECT_EQ(db.journalMode().value(), JournalMode::Delete);

    ok(db.setForeignKeys(false));
    EXPECT_FALSE(db.foreignKeys().value());
    auto transaction = db.beginTransaction();
    ASSERT_TRUE(transaction.has_value());
    // SQLite silently ignores this inside a transaction.
    auto refused = db.setForeignKeys(true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(db.foreignKeys().value());
}

TEST_F(ConnectionTest, ForeignKeysFollowTheOpenOption) {
    for (bool enforced : {true, false}) {
        SCOPED_TRACE(enforced);
        OpenOptions options;
        options.foreignKeys = enforced;
        Connection db = open(
            enforced ? QStringLiteral("fk-on.sqlite3") : QStringLiteral("fk-off.sqlite3"), options);
        ok(
            db.exec("CREATE TABLE p (id INTEGER PRIMARY KEY);"
                    "CREATE TABLE c (p INTEGER REFERENCES p(id));"));
        auto insert = db.run("INSERT INTO c VALUES (7)");
        EXPECT_EQ(insert.has_value(), !enforced);
        if (enforced) {
            EXPECT_EQ(insert.error().extendedCode(), 787);
        }
    }
}

TEST_F(ConnectionTest, DefensiveModeGuardsTheSchema) {
    const char* tamper =
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_schema SET sql = 'CREATE TABLE t (v, w)' WHERE name = 't';";
    {
        Connection plain = open(QStringLiteral("plain.sqlite3"));
        ok(plain.exec("CREATE TABLE t (v)"));
        EXPECT_EQ(plain.scalar<std::int64_t>("PRAGMA trusted_schema")->value(), 1);
        EXPECT_TRUE(plain.exec(tamper).has_value());  // shows the attempt would work
    }
    OpenOptions options;
    options.defensive = true;
    Connection guarded = open(QStringLiteral("guarded.sqlite3"), options);
    ok(guarded.exec("CREATE TABLE t (v)"));
    EXPECT_EQ(guarded.scalar<std::int64_t>("PRAGMA trusted_schema")->value(), 0);
    auto refused = guarded.exec(tamper);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(rows(guarded, "SELECT sql FROM sqlite_schema WHERE name = 't'"),
              QStringList{QStringLiteral("CREATE TABLE t (v)")});
}

TEST_F(ConnectionTest, ExecRunsEachStatementUntilTheFirstError) {
    Connection db = open();
    ok(
        db.exec("-- a schema\nCREATE TABLE t (v INTEGER NOT NULL);\n"
                "INSERT INTO t VALUES (1); SELECT * FROM t; /* rows are ignored */ "));
    auto failed = db.exec(
        "INSERT INTO t VALUES (2); INSERT INTO t VALUES (NULL); "
        "INSERT INTO t VALUES (3);");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().sql(), QStringLiteral("INSERT INTO t VALUES (NULL);"));
    EXPECT_EQ(rows(db, "SELECT v FROM t ORDER BY v"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    auto syntax = db.exec("INSERT INTO t VALUES (4); INSERT INTO nowhere VALUES (5);");
    ASSERT_FALSE(syntax.has_value());
    EXPECT_EQ(syntax.error().operation(), QStringLiteral("exec"));
    EXPECT_EQ(syntax.error().message(), QStringLiteral("no such table: nowhere"));
}

TEST_F(ConnectionTest, PrepareTakesExactlyOneStatement) {
    Connection db = open();
    ok(db.exec("CREATE TABLE t (v)"));
    EXPECT_TRUE(db.prepare("SELECT 1;  -- trailing comment\n").has_value());
    for (const char* sql : {"SELECT 1; SELECT 2", "INSERT INTO t VALUES (1); DROP TABLE t",
                            "SELECT 1; garbage", "", "  -- nothing\n"}) {
        SCOPED_TRACE(sql);
        auto statement = db.prepare(sql);
        ASSERT_FALSE(statement.has_value());
        EXPECT_EQ(statement.error().primaryCode(), 21);  // SQLITE_MISUSE
    }
    EXPECT_TRUE(db.scalar<std::int64_t>("SELECT count(*) FROM sqlite_schema")->has_value());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM t"), QStringList{QStringLiteral("0")});

    auto syntax = db.prepare("SELEC 1");
    ASSERT_FALSE(syntax.has_value());
    EXPECT_EQ(syntax.error().primaryCode(), 1);
    EXPECT_EQ(syntax.error().sql(), QStringLiteral("SELEC 1"));
}

TEST_F(ConnectionTest, RowIdAndChangeCounts) {
    Connection db = open();
    ok(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"));
    ok(db.run("INSERT INTO t (id, v) VALUES (?, ?)", 41, 1));
    ok(db.run("INSERT INTO t (v) VALUES (?)", 2));
    EXPECT_EQ(db.lastInsertRowId(), 42);
    ok(db.run("UPDATE t SET v = v + 1"));
    EXPECT_EQ(db.changes(), 2);
    ok(db.run("DELETE FROM t WHERE id = ?", 41));
    EXPECT_EQ(db.changes(), 1);
}

TEST_F(ConnectionTest, ClosedOrMovedConnectionAnswersWithMisuse) {
    Connection db = open();
    ok(db.exec("CREATE TABLE t (v); INSERT INTO t VALUES (1);"));
    auto statement = db.prepare("SELECT v FROM t");
    ASSERT_TRUE(statement.has_value());

    Connection moved = std::move(db);
    EXPECT_FALSE(db.isOpen());  // NOLINT(bugprone-use-after-move): checked on purpose
    EXPECT_EQ(db.exec("SELECT 1").error().primaryCode(), 21);
    EXPECT_EQ(moved.scalar<std::int64_t>("SELECT v FROM t")->value(), 1);

    auto transaction = moved.beginTransaction();
    ASSERT_TRUE(transaction.has_value());
    moved.close();
    EXPECT_FALSE(moved.isOpen());
    EXPECT_EQ(moved.userVersion().error().primaryCode(), 21);
    EXPECT_EQ(moved.prepare("SELECT 1").error().primaryCode(), 21);
    // The statement outlived the connection: it reports instead of crashing.
    EXPECT_EQ(statement->step().error().primaryCode(), 21);
    EXPECT_EQ(transaction->commit().error().primaryCode(), 21);
    EXPECT_FALSE(transaction->isActive());
}

TEST_F(ConnectionTest, CloseRollsBackAnOpenTransaction) {
    {
        Connection db = open();
        ok(db.exec("CREATE TABLE t (v)"));
        auto transaction = db.beginTransaction();
        ok(db.run("INSERT INTO t VALUES (1)"));
        db.close();
    }
    Connection reopened = open();
    EXPECT_EQ(reopened.scalar<std::int64_t>("SELECT count(*) FROM t")->value(), 0);
}

}  // namespace
}  // namespace corvel::data::sqlite::testing
