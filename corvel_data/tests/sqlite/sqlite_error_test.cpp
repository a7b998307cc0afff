#include "corvel_data/tests/sqlite/sqlite_test_support.h"

namespace corvel::data::sqlite::testing {
namespace {

class SqliteErrorTest : public SqliteTest {
protected:
    void SetUp() override {
        ok(db.exec(R"sql(
            CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT UNIQUE);
            CREATE TABLE child (id INTEGER PRIMARY KEY,
                                parent_id INTEGER NOT NULL REFERENCES parent(id));
            CREATE TABLE audit (id INTEGER PRIMARY KEY, note TEXT);
            CREATE TRIGGER audit_no_update BEFORE UPDATE ON audit
            BEGIN SELECT RAISE(ABORT, 'audit_events_append_only'); END;
            CREATE TRIGGER audit_note_check BEFORE INSERT ON audit WHEN NEW.note = 'ü'
            BEGIN SELECT RAISE(ABORT, 'note_ümlaut_refused: 100% sure %1'); END;
            INSERT INTO parent (id, name) VALUES (1, 'a');
            INSERT INTO audit (id, note) VALUES (1, 'x');
        )sql"));
    }

    Connection db = open();
};

TEST_F(SqliteErrorTest, ConstraintViolationsCarryExtendedCodesAndSqliteMessages) {
    struct Case {
        const char* sql;
        int extended;
        QString message;
    };
    const Case cases[] = {
        {"UPDATE audit SET note = 'y'", 1811, QStringLiteral("audit_events_append_only")},
        {"INSERT INTO audit (note) VALUES ('ü')", 1811,
         QStringLiteral("note_ümlaut_refused: 100% sure %1")},
        {"INSERT INTO child (parent_id) VALUES (99)", 787,
         QStringLiteral("FOREIGN KEY constraint failed")},
        {"INSERT INTO parent (name) VALUES ('a')", 2067,
         QStringLiteral("UNIQUE constraint failed: parent.name")},
        {"INSERT INTO parent (id) VALUES (1)", 1555,
         QStringLiteral("UNIQUE constraint failed: parent.id")},
        {"INSERT INTO child (id) VALUES (5)", 1299,
         QStringLiteral("NOT NULL constraint failed: child.parent_id")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto result = db.run(c.sql);
        ASSERT_FALSE(result.has_value());
        const SqliteError& error = result.error();
        EXPECT_EQ(error.extendedCode(), c.extended);
        EXPECT_EQ(error.primaryCode(), 19);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_TRUE(error.isConstraint());
        EXPECT_EQ(error.isTriggerAbort(), c.extended == 1811);
        EXPECT_EQ(error.isForeignKeyViolation(), c.extended == 787);
        EXPECT_EQ(error.isUniqueViolation(), c.extended == 2067);
        EXPECT_EQ(error.isPrimaryKeyViolation(), c.extended == 1555);
        EXPECT_FALSE(error.isBusy());
        EXPECT_EQ(error.operation(), QStringLiteral("step"));
        EXPECT_EQ(error.sql(), QString::fromUtf8(c.sql));
    }
    // The failed statements changed nothing.
    EXPECT_EQ(rows(db, "SELECT id, note FROM audit"), QStringList{QStringLiteral("1|x")});
    EXPECT_EQ(rows(db, "SELECT count(*) FROM child"), QStringList{QStringLiteral("0")});
}

TEST_F(SqliteErrorTest, TriggerAbortInsideScriptKeepsMessageAndNamesTheStatement) {
    auto result = db.exec("INSERT INTO audit (note) VALUES ('z'); UPDATE audit SET note = 'q';");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().extendedCode(), 1811);
    EXPECT_EQ(result.error().message(), QStringLiteral("audit_events_append_only"));
    EXPECT_EQ(result.error().sql(), QStringLiteral("UPDATE audit SET note = 'q';"));
}

TEST(SqliteErrorValue, HelpersFollowTheCodes) {
    struct Case {
        int code;
        bool busy, full, corrupt, readOnly, constraint;
    };
    const Case cases[] = {
        {5, true, false, false, false, false},   {261, true, false, false, false, false},
        {517, true, false, false, false, false}, {6, true, false, false, false, false},
        {262, true, false, false, false, false}, {13, false, true, false, false, false},
        {11, false, false, true, false, false},  {26, false, false, true, false, false},
        {8, false, false, false, true, false},   {1032, false, false, false, true, false},
        {19, false, false, false, false, true},  {1, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const SqliteError error(c.code, QStringLiteral("m"));
        EXPECT_EQ(error.isBusy(), c.busy);
        EXPECT_EQ(error.isDiskFull(), c.full);
        EXPECT_EQ(error.isCorrupt(), c.corrupt);
        EXPECT_EQ(error.isReadOnly(), c.readOnly);
        EXPECT_EQ(error.isConstraint(), c.constraint);
        EXPECT_EQ(error.primaryCode(), c.code & 0xff);
    }
}

TEST(SqliteErrorValue, ToStringKeepsPercentSignsOfTheMessage) {
    const SqliteError error(1811, QStringLiteral("code_%1_%2"), QStringLiteral("step"),
                            QStringLiteral("UPDATE t SET a = 1"));
    const QString text = error.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("code_%1_%2 (code 1811"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("during step of: UPDATE t SET a = 1")))
        << text.toStdString();
}

}  // namespace
}  // namespace corvel::data::sqlite::testing
