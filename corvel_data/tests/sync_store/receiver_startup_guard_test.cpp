#include "corvel_data/sync_store/receiver_startup_guard.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <sqlite3.h>

namespace corvel::data::testing {
namespace {

class ReceiverStartupGuardTest : public sqlite::testing::SqliteTest {
protected:
    void SetUp() override {
        ok(db.exec("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1,'x')"));
        db.setStatementGate(guard);
    }

    // "ok", or the message of the error the statement failed with.
    static QString outcome(const std::expected<void, sqlite::SqliteError>& result) {
        return result ? QStringLiteral("ok") : result.error().message();
    }

    QString viaPrepare(QByteArrayView sql, bool cached) {
        auto statement = cached ? db.prepareCached(sql) : db.prepare(sql);
        if (!statement) {
            return statement.error().message();
        }
        for (int i = 1; i <= statement->parameterCount(); ++i) {
            statement->bind(i, std::int64_t{1});
        }
        return outcome(statement->run());
    }

    sqlite::Connection db = open();
    std::shared_ptr<ReceiverStartupGuard> guard = std::make_shared<ReceiverStartupGuard>();
};

TEST_F(ReceiverStartupGuardTest, LetsOnlyReadsAndHarmlessPragmasThrough) {
    const QString refused = QStringLiteral("receiver_foreground_required");
    struct Case {
        const char* sql;
        bool passes;
    };
    const Case cases[] = {
        {"select a from t", true},
        {"  SELECT a FROM t WHERE a=?  ", true},
        {"PRAGMA foreign_keys", true},
        {"pragma user_version", true},
        {"PRAGMA foreign_key_check", true},
        {"PRAGMA synchronous", true},
        {"PRAGMA table_info(\"t\")", true},
        {"PRAGMA index_info(\"some_index_1\")", true},
        {"PRAGMA foreign_keys = ON", true},
        {" PRAGMA busy_timeout = 5000\n", true},
        {"PRAGMA table_info(t)", false},
        {"PRAGMA table_info(\"main.t\")", false},
        {"pragma table_info(\"t\")", false},
        {"PRAGMA journal_mode", false},
        {"PRAGMA foreign_keys = OFF", false},
        {"PRAGMA busy_timeout = 1", false},
        {"PRAGMA user_version = 3", false},
        {"VALUES (1)", false},
        {"EXPLAIN SELECT 1", false},
        {"WITH x AS (SELECT 1) SELECT * FROM x", false},
        {"INSERT INTO t VALUES (2,'y')", false},
        {"insert into t values (?,?)", false},
        {"UPDATE t SET a=2", false},
        {"DELETE FROM t", false},
        {"CREATE TABLE u (a)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        for (bool cached : {false, true}) {
            const QString result = viaPrepare(c.sql, cached);
            if (c.passes) {
                EXPECT_EQ(result, QStringLiteral("ok"));
            } else {
                EXPECT_EQ(result, refused);
            }
        }
        // Every batch is refused, even one statement that would pass on its own.
        EXPECT_EQ(outcome(db.exec(c.sql)), refused);
    }
    EXPECT_EQ(rows(db, "SELECT a,b FROM t"), QStringList{"1|x"});

    auto error = db.prepare("DELETE FROM t");
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().primaryCode(), SQLITE_AUTH);
}

TEST_F(ReceiverStartupGuardTest, CachedStatementsAreCheckedAgain) {
    // Prepared into the cache before the gate came: reusing it is checked again.
    db.setStatementGate(nullptr);
    { auto statement = db.prepareCached("INSERT INTO t VALUES (?,?)"); }
    db.setStatementGate(guard);
    EXPECT_EQ(viaPrepare("INSERT INTO t VALUES (?,?)", true),
              QStringLiteral("receiver_foreground_required"));
    EXPECT_EQ(rows(db, "SELECT count(*) FROM t"), QStringList{"1"});
}

TEST_F(ReceiverStartupGuardTest, TransactionsStayGatedAndReleaseOpensEverything) {
    {
        auto transaction = db.beginTransaction();
        ASSERT_TRUE(transaction.has_value());
        auto savepoint = db.savepoint();
        ASSERT_TRUE(savepoint.has_value());
        EXPECT_EQ(viaPrepare("INSERT INTO t VALUES (2,'y')", false),
                  QStringLiteral("receiver_foreground_required"));
        EXPECT_EQ(viaPrepare("SELECT count(*) FROM t", false), QStringLiteral("ok"));
        ok(savepoint->release());
        ok(transaction->commit());
    }
    EXPECT_FALSE(guard->isReleased());
    guard->release();
    guard->release();
    EXPECT_TRUE(guard->isReleased());
    EXPECT_EQ(viaPrepare("INSERT INTO t VALUES (2,'y')", true), QStringLiteral("ok"));
    EXPECT_EQ(outcome(db.exec("UPDATE t SET b='z'; DELETE FROM t WHERE a=1")),
              QStringLiteral("ok"));
    EXPECT_EQ(rows(db, "SELECT a,b FROM t"), QStringList{"2|z"});
}

}  // namespace
}  // namespace corvel::data::testing
