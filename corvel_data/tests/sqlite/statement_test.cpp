#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace corvel::data::sqlite::testing {
namespace {

using namespace std::chrono_literals;

class StatementTest : public SqliteTest {
protected:
    void SetUp() override { ok(db.exec("CREATE TABLE v (id INTEGER PRIMARY KEY, x)")); }

    // Stores the bound value and reads it back.
    template <class Bind>
    Statement storeAndRead(Bind&& bindValue) {
        ok(db.exec("DELETE FROM v"));
        auto insert = db.prepare("INSERT INTO v (id, x) VALUES (1, ?)");
        EXPECT_TRUE(insert.has_value());
        bindValue(*insert);
        ok(insert->run());
        auto select = db.prepare("SELECT x FROM v WHERE id = 1");
        EXPECT_EQ(select->step().value(), StepResult::Row);
        return std::move(*select);
    }

    Connection db = open();
};

TEST_F(StatementTest, IntegersAndRealsRoundTrip) {
    const std::int64_t integers[] = {std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(), 0, -1};
    for (std::int64_t value : integers) {
        SCOPED_TRACE(value);
        Statement row = storeAndRead([&](Statement& s) { s.bind(1, value); });
        EXPECT_EQ(row.columnType(0), ColumnType::Integer);
        EXPECT_EQ(row.columnInt64(0), value);
        EXPECT_EQ(row.column<qint64>(0), value);
    }
    const double reals[] = {1.5, -0.0, 1e308, std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity()};
    for (double value : reals) {
        SCOPED_TRACE(value);
        Statement row = storeAndRead([&](Statement& s) { s.bind(1, value); });
        EXPECT_EQ(row.columnType(0), ColumnType::Real);
        EXPECT_EQ(row.columnDouble(0), value);
        EXPECT_EQ(std::signbit(row.columnDouble(0)), std::signbit(value));
    }
    Statement truth = storeAndRead([](Statement& s) { s.bind(1, true); });
    EXPECT_EQ(truth.columnInt64(0), 1);
    EXPECT_TRUE(truth.column<bool>(0));
    const std::uint64_t bigUnsigned = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(storeAndRead([&](Statement& s) { s.bind(1, bigUnsigned); }).columnInt64(0),
              std::numeric_limits<std::int64_t>::max());
}

TEST_F(StatementTest, TextRoundTripsWithEmbeddedNulAndNonBmpCharacters) {
    const QString texts[] = {
        QString(),
        QStringLiteral(""),
        QString::fromUtf16(u"a\0b\0", 4),
        QString::fromUtf8("\xF0\x9D\x84\x9E clef, \xF0\x9F\x98\x80 smile, \xC3\xBC, \xE2\x82\xAC"),
        QString(100000, QChar(u'w')),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        for (bool asUtf8 : {false, true}) {
            const QByteArray utf8 = text.toUtf8();
            Statement row = storeAndRead(
                [&](Statement& s) { asUtf8 ? s.bind(1, Utf8Text{utf8}) : s.bind(1, text); });
            EXPECT_EQ(row.columnType(0), ColumnType::Text);  // a null QString is text too
            EXPECT_EQ(row.columnText(0), text);
            EXPECT_EQ(row.columnText(0).size(), text.size());
            EXPECT_EQ(row.columnUtf8(0), utf8);
        }
    }
    // SQLite's length() counts code points: the surrogate pair is one.
    ok(db.run("DELETE FROM v"));
    ok(db.run("INSERT INTO v (id, x) VALUES (1, ?)", QString::fromUtf8("\xF0\x9F\x98\x80")));
    EXPECT_EQ(db.scalar<std::int64_t>("SELECT length(x) FROM v")->value(), 1);
    EXPECT_EQ(db.scalar<QString>("SELECT x FROM v WHERE x = ?", "\xF0\x9F\x98\x80")->value(),
              QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST_F(StatementTest, BlobsRoundTripAndStayApartFromNull) {
    const QByteArray blobs[] = {QByteArray("\0\x01\xff\0", 4), QByteArray(70000, '\0'),
                                QByteArray()};
    for (const QByteArray& blob : blobs) {
        SCOPED_TRACE(blob.size());
        Statement row = storeAndRead([&](Statement& s) { s.bind(1, blob); });
        EXPECT_EQ(row.columnType(0), ColumnType::Blob);
        EXPECT_FALSE(row.isNull(0));
        EXPECT_EQ(row.columnBlob(0), blob);
        EXPECT_EQ(row.column<std::optional<QByteArray>>(0), std::optional<QByteArray>(blob));
    }
}

TEST_F(StatementTest, NullsAndOptionals) {
    const std::function<void(Statement&)> nullBinds[] = {
        [](Statement& s) { s.bindNull(1); },
        [](Statement& s) { s.bind(1, nullptr); },
        [](Statement& s) { s.bind(1, std::nullopt); },
        [](Statement& s) { s.bind(1, std::optional<QString>()); },
        [](Statement& s) { s.bind(1, std::optional<std::int64_t>()); },
        [](Statement& s) { s.bind(1, static_cast<const char*>(nullptr)); },
    };
    for (const auto& bindNull : nullBinds) {
        Statement row = storeAndRead(bindNull);
        EXPECT_EQ(row.columnType(0), ColumnType::Null);
        EXPECT_TRUE(row.isNull(0));
        EXPECT_EQ(row.column<std::optional<QString>>(0), std::nullopt);
        EXPECT_EQ(row.column<std::optional<std::int64_t>>(0), std::nullopt);
        EXPECT_TRUE(row.columnText(0).isNull());
    }
    Statement some = storeAndRead([](Statement& s) { s.bind(1, std::optional<int>(7)); });
    EXPECT_EQ(some.column<std::optional<std::int64_t>>(0), std::optional<std::int64_t>(7));
}

TEST_F(StatementTest, NamedParametersBindWithOrWithoutPrefix) {
    auto insert = db.prepare("INSERT INTO v (id, x) VALUES (:id, @x || $y || :z)");
    ASSERT_TRUE(insert.has_value());
    EXPECT_EQ(insert->parameterCount(), 4);
    insert->bind(":id", 5).bind("@x", QStringLiteral("a")).bind("$y", "b").bind("z", "c");
    ok(insert->run());
    EXPECT_EQ(rows(db, "SELECT id, x FROM v"), QStringList{QStringLiteral("5|abc")});
    EXPECT_EQ(insert->parameterIndex("nothing"), 0);
}

TEST_F(StatementTest, RefusedBindsStopTheStatementUntilFixed) {
    const QString loneSurrogate = QString(QChar(0xD83D)) + QChar(u'x');
    const std::uint64_t tooBig = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    struct Case {
        const char* name;
        std::function<void(Statement&)> refused;
        int code;
    };
    const Case cases[] = {
        {"NaN", [](Statement& s) { s.bind(2, std::nan("")); }, SQLITE_MISMATCH},
        {"lone surrogate", [&](Statement& s) { s.bind(2, loneSurrogate); }, SQLITE_MISMATCH},
        {"invalid UTF-8", [](Statement& s) { s.bind(2, Utf8Text{"\xC3\x28"}); }, SQLITE_MISMATCH},
        {"unsigned above int64", [&](Statement& s) { s.bind(2, tooBig); }, SQLITE_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ok(db.exec("DELETE FROM v"));
        auto insert = db.prepare("INSERT INTO v (id, x) VALUES (?, ?)");
        insert->bind(1, 1).bind(2, QStringLiteral("old"));
        c.refused(*insert);
        auto stepped = insert->step();
        ASSERT_FALSE(stepped.has_value());
        EXPECT_EQ(stepped.error().primaryCode(), c.code);
        EXPECT_EQ(stepped.error().operation(), QStringLiteral("bind"));
        EXPECT_EQ(rows(db, "SELECT count(*) FROM v"), QStringList{QStringLiteral("0")});
        // Binding the parameter again clears the refusal; a stale "old" is never used.
        insert->bind(2, QStringLiteral("new"));
        ok(insert->run());
        EXPECT_EQ(rows(db, "SELECT x FROM v"), QStringList{QStringLiteral("new")});
    }
}

TEST_F(StatementTest, UnknownParametersAndWrongValueCountsAreRefused) {
    auto indexed = db.prepare("INSERT INTO v (id, x) VALUES (?, ?)");
    indexed->bind(1, 1).bind(2, 2).bind(3, 3);
    auto outOfRange = indexed->step();
    ASSERT_FALSE(outOfRange.has_value());
    EXPECT_EQ(outOfRange.error().primaryCode(), SQLITE_RANGE);

    auto named = db.prepare("INSERT INTO v (id, x) VALUES (:id, :x)");
    named->bind(":id", 1).bind(":typo", 2);
    auto stepped = named->step();
    ASSERT_FALSE(stepped.has_value());
    EXPECT_EQ(stepped.error().primaryCode(), SQLITE_RANGE);
    EXPECT_TRUE(stepped.error().message().contains(QStringLiteral(":typo")));
    // Only clearBindings forgets a refusal no single parameter can fix.
    named->bind(":x", 2);
    EXPECT_FALSE(named->step().has_value());
    named->clearBindings().bind(":id", 1).bind(":x", 2);
    ok(named->run());

    auto tooMany = db.run("INSERT INTO v (id, x) VALUES (?, ?)", 2, 3, 4);
    ASSERT_FALSE(tooMany.has_value());
    EXPECT_EQ(tooMany.error().primaryCode(), SQLITE_RANGE);
    auto tooFew = db.run("INSERT INTO v (id, x) VALUES (?, ?)", 2);
    ASSERT_FALSE(tooFew.has_value());
    EXPECT_EQ(rows(db, "SELECT id FROM v"), QStringList{QStringLiteral("1")});
}

TEST_F(StatementTest, ColumnsDescribeTheResult) {
    ok(db.run("INSERT INTO v (id, x) VALUES (1, 2.5)"));
    auto select = db.prepare("SELECT id AS key, x, 't' AS t, x'00' AS b, NULL AS n FROM v");
    ASSERT_TRUE(select.has_value());
    EXPECT_EQ(select->columnCount(), 5);
    EXPECT_EQ(select->columnName(0), QStringLiteral("key"));
    EXPECT_EQ(select->columnName(4), QStringLiteral("n"));
    EXPECT_THROW((void)select->columnInt64(0), std::logic_error);  // no row yet
    ASSERT_EQ(select->step().value(), StepResult::Row);
    const ColumnType types[] = {ColumnType::Integer, ColumnType::Real, ColumnType::Text,
                                ColumnType::Blob, ColumnType::Null};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(select->columnType(i), types[i]) << i;
    }
    EXPECT_THROW((void)select->columnText(5), std::out_of_range);
    EXPECT_THROW((void)select->columnName(-1), std::out_of_range);
    EXPECT_EQ(select->step().value(), StepResult::Done);
    EXPECT_THROW((void)select->columnInt64(0), std::logic_error);  // past the end
    // Done resets: the statement runs again.
    EXPECT_EQ(select->step().value(), StepResult::Row);
}

TEST_F(StatementTest, ForEachQueryAndScalar) {
    for (int i = 1; i <= 5; ++i) {
        ok(db.run("INSERT INTO v (id, x) VALUES (?, ?)", i, i * 10));
    }
    auto query = db.query("SELECT x FROM v WHERE id >= ? ORDER BY id", 2);
    ASSERT_TRUE(query.has_value());
    QList<std::int64_t> seen;
    ok(query->forEach([&](const Statement& row) { seen << row.columnInt64(0); }));
    EXPECT_EQ(seen, (QList<std::int64_t>{20, 30, 40, 50}));

    seen.clear();
    ok(query->forEach([&](const Statement& row) {
        seen << row.columnInt64(0);
        return seen.size() < 2;
    }));
    EXPECT_EQ(seen, (QList<std::int64_t>{20, 30}));

    EXPECT_EQ(db.scalar<std::int64_t>("SELECT x FROM v WHERE id = ?", 3)->value(), 30);
    EXPECT_EQ(db.scalar<std::int64_t>("SELECT x FROM v WHERE id = ?", 99).value(), std::nullopt);
    EXPECT_EQ(db.scalar<QString>("SELECT NULL").value(), std::nullopt);
    EXPECT_FALSE(db.scalar<std::int64_t>("SELECT nope FROM v").has_value());
}

TEST_F(StatementTest, CachedStatementsAreReusedCleanAndIndependent) {
    const QByteArray sql = "SELECT ?";
    sqlite3_stmt* firstHandle = nullptr;
    {
        auto first = db.prepareCached(sql);
        firstHandle = first->nativeHandle();
        first->bind(1, 5);
        ASSERT_EQ(first->step().value(), StepResult::Row);  // left mid-way
    }
    auto again = db.prepareCached(sql);
    EXPECT_EQ(again->nativeHandle(), firstHandle);
    EXPECT_FALSE(sqlite3_stmt_busy(again->nativeHandle()));
    ASSERT_EQ(again->step().value(), StepResult::Row);
    EXPECT_TRUE(again->isNull(0));  // the old binding is gone

    // While one is checked out, the same text gets a statement of its own.
    auto concurrent = db.prepareCached(sql);
    EXPECT_NE(concurrent->nativeHandle(), firstHandle);
    concurrent->bind(1, 9);
    ASSERT_EQ(concurrent->step().value(), StepResult::Row);
    EXPECT_EQ(concurrent->columnInt64(0), 9);
    EXPECT_TRUE(again->isNull(0));
}

TEST_F(StatementTest, CachedStatementLeftMidWayDoesNotPinAnOldSnapshot) {
    OpenOptions options;
    options.journalMode = JournalMode::Wal;
    Connection reader = open(QStringLiteral("wal.sqlite3"), options);
    Connection writer = open(QStringLiteral("wal.sqlite3"), options);
    ok(writer.exec("CREATE TABLE t (v); INSERT INTO t VALUES (1), (2);"));
    {
        auto partial = reader.query("SELECT v FROM t");
        ASSERT_EQ(partial->step().value(), StepResult::Row);
    }
    ok(writer.run("INSERT INTO t VALUES (3)"));
    EXPECT_EQ(reader.scalar<std::int64_t>("SELECT count(*) FROM t")->value(), 3);
}

}  // namespace
}  // namespace corvel::data::sqlite::testing
