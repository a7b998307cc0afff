#include "corvel_data/schema/portfolio_schema_snapshot.h"

#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

constexpr char checksum[] = "4f5a1c3e9b7d2a6f8c0e1b3d5f7a9c2e4b6d8f0a1c3e5b7d9f2a4c6e8b0d1f3a";

class SchemaSnapshot : public sqlite::testing::SqliteTest {
protected:
    // A database holding the metadata row and `schema` (one or more statements).
    sqlite::Connection database(const QString& name, const QString& schema,
                                int schemaVersion = 61) {
        sqlite::Connection connection = open(name);
        ok(connection.exec(
            "CREATE TABLE schema_metadata (singleton_id INTEGER NOT NULL PRIMARY KEY, "
            "schema_version INTEGER NOT NULL, migration_checksum TEXT NOT NULL)"));
        ok(connection.run("INSERT INTO schema_metadata VALUES (1, ?, ?)", schemaVersion, checksum));
        ok(connection.exec(schema.toUtf8()));
        return connection;
    }

    static PortfolioSchemaSnapshot capture(sqlite::Connection& connection) {
        auto snapshot = capturePortfolioSchemaSnapshot(connection);
        EXPECT_TRUE(snapshot.has_value());
        return std::move(*snapshot);
    }

    QString fingerprintOf(const QString& name, const QString& schema, int version = 61) {
        sqlite::Connection connection = database(name, schema, version);
        return capture(connection).fingerprint();
    }
};

TEST(SchemaSqlNormalisation, WorkedExamples) {
    const QList<std::pair<QString, QString>> cases{
        {"CREATE TABLE IF NOT EXISTS \"example\" ( id TEXT NOT NULL PRIMARY KEY, note TEXT NULL "
         ", amount INTEGER NOT NULL )",
         "create table example(id text not null,note text,amount integer not null)"},
        {"CREATE TABLE \"pair\" (a TEXT NOT NULL, b INTEGER NOT NULL, PRIMARY KEY (a, b), UNIQUE "
         "(b))",
         "create table pair(a text not null,b integer not null,unique(b))"},
        {"CREATE TABLE pair (a TEXT NOT NULL, b INTEGER NOT NULL, PRIMARY KEY (a, b))",
         "create table pair(a text not null,b integer not null,)"},
        {"CREATE INDEX IF NOT EXISTS idx_example_note ON example (note, amount DESC)",
         "create index idx_example_note on example(note,amount desc)"},
        // Backticks go like double quotes, square brackets stay; NULL goes only after the four
        // storage types; a tab and a no-break space count as whitespace.
        {"create\ttable `t` ([x] real null,\u00a0y numeric null)",
         "create table t([x] real,y numeric null)"},
        {"CREATE TABLE t (a,,,b)", "create table t(a,,b)"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalizeSchemaSql(input), std::optional<QString>(expected))
            << input.toStdString();
    }
    EXPECT_EQ(normalizeSchemaSql(std::nullopt), std::nullopt);
    // Only ASCII letters fold: the Kelvin sign is not a "k".
    EXPECT_EQ(normalizeSchemaSql(QStringLiteral("PRIMARY \u212AEY")),
              std::optional<QString>(QStringLiteral("primary \u212Aey").toLower()));
}

TEST_F(SchemaSnapshot, TextualNoiseDoesNotChangeTheFingerprint) {
    const QString plain = fingerprintOf(
        "plain.sqlite3",
        "CREATE TABLE example (id TEXT NOT NULL PRIMARY KEY, note TEXT, amount INTEGER NOT NULL);"
        "CREATE INDEX example_note ON example (note, amount DESC);"
        "CREATE TRIGGER example_guard BEFORE DELETE ON example BEGIN SELECT RAISE(ABORT, "
        "'example_guard'); END");
    const QString noisy = fingerprintOf(
        "noisy.sqlite3",
        "CREATE TABLE IF NOT EXISTS \"example\" (\n  \"id\" TEXT NOT NULL PRIMARY KEY ,\n  note "
        "TEXT NULL , amount integer NOT NULL\n);"
        "create index if not exists \"example_note\" ON \"example\"(note,amount desc);"
        "CREATE TRIGGER example_guard BEFORE DELETE ON \"example\" BEGIN SELECT RAISE(ABORT, "
        "'example_guard');   END");
    EXPECT_EQ(plain, noisy);

    // A rename leaves the quoted name SQLite writes back; the result equals a direct creation.
    const QString renamed = fingerprintOf(
        "renamed.sqlite3",
        "CREATE TABLE example_old (id TEXT NOT NULL PRIMARY KEY, note TEXT, amount INTEGER NOT "
        "NULL); ALTER TABLE example_old RENAME TO example;"
        "CREATE INDEX example_note ON example (note, amount DESC);"
        "CREATE TRIGGER example_guard BEFORE DELETE ON example BEGIN SELECT RAISE(ABORT, "
        "'example_guard'); END");
    EXPECT_EQ(plain, renamed);
}

TEST_F(SchemaSnapshot, StructuralChangesChangeTheFingerprint) {
    const QString base = "CREATE TABLE t (a TEXT NOT NULL, b INTEGER NOT NULL, PRIMARY KEY (a, b))";
    const QString reference = fingerprintOf("reference.sqlite3", base);
    const QStringList changed{
        "CREATE TABLE t (b INTEGER NOT NULL, a TEXT NOT NULL, PRIMARY KEY (a, b))",  // moved
        "CREATE TABLE t (a TEXT NOT NULL, b REAL NOT NULL, PRIMARY KEY (a, b))",     // type
        "CREATE TABLE t (a TEXT, b INTEGER NOT NULL, PRIMARY KEY (a, b))",           // not null
        "CREATE TABLE t (a TEXT NOT NULL, b INTEGER NOT NULL, PRIMARY KEY (b, a))",  // key order
        // No key clause: the SQL normalises alike, the key positions differ.
        "CREATE TABLE t (a TEXT NOT NULL, b INTEGER NOT NULL)",
        base + "; CREATE TABLE v (x TEXT)",
    };
    for (qsizetype i = 0; i < changed.size(); ++i) {
        EXPECT_NE(fingerprintOf(QStringLiteral("changed%1.sqlite3").arg(i), changed.at(i)),
                  reference)
            << changed.at(i).toStdString();
    }
    EXPECT_EQ(fingerprintOf("case.sqlite3",
                            "CREATE TABLE t (a text NOT NULL, b integer NOT NULL, "
                            "PRIMARY KEY (a, b))"),
              reference);
    EXPECT_NE(fingerprintOf("version.sqlite3", base, 60), reference);
}

TEST_F(SchemaSnapshot, CapturesColumnsIndexColumnsAndCatalogOrder) {
    sqlite::Connection connection =
        database("catalog.sqlite3",
                 "CREATE TABLE b (id TEXT NOT NULL, amount integer, PRIMARY KEY (id));"
                 "CREATE TABLE a (x TEXT);"
                 "CREATE INDEX b_lower ON b (lower(id), amount);"
                 "CREATE TRIGGER b_guard AFTER INSERT ON b BEGIN SELECT 1; END;"
                 "CREATE VIEW b_view AS SELECT * FROM b");
    const PortfolioSchemaSnapshot snapshot = capture(connection);
    QStringList order;
    for (const SchemaObjectEntry& object : snapshot.objects()) {
        order << object.type + u':' + object.name;
    }
    EXPECT_EQ(order, QStringList({"index:b_lower", "table:a", "table:b", "table:schema_metadata",
                                  "trigger:b_guard"}));
    EXPECT_EQ(snapshot.schemaVersion(), 61);
    EXPECT_EQ(snapshot.migrationChecksum(), QLatin1String(checksum));

    const QList<SchemaColumnEntry>* columns = snapshot.columnsOf(QStringLiteral("b"));
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->size(), 2);
    EXPECT_EQ(columns->at(0), (SchemaColumnEntry{0, "id", "TEXT", true, 1}));
    EXPECT_EQ(columns->at(1), (SchemaColumnEntry{1, "amount", "INTEGER", false, 0}));
    ASSERT_EQ(snapshot.indexColumns().size(), 1);
    EXPECT_EQ(snapshot.indexColumns().first().second, QStringList({"<expression:0>", "amount"}));

    const base::JsonObject json = snapshot.toJson();
    EXPECT_EQ(json.keys(),
              QList<QString>({"schema_version", "migration_checksum", "fingerprint_sha256",
                              "object_count", "table_count", "index_count", "trigger_count",
                              "objects", "columns", "index_columns"}));
    EXPECT_EQ(json.value("table_count"), base::JsonValue(3));
    EXPECT_EQ(json.value("object_count"), base::JsonValue(5));
    EXPECT_EQ(snapshot.fingerprintInput().keys(),
              QList<QString>(
                  {"schema_version", "migration_checksum", "objects", "columns", "index_columns"}));
}

TEST_F(SchemaSnapshot, FingerprintIsTheHashOfTheCompactInput) {
    const PortfolioSchemaSnapshot snapshot(
        61, checksum,
        {{"table", "t", "t", std::nullopt}, {"trigger", "g", "t", QStringLiteral("x\n\"y\"")}},
        {{"t", {{0, "a", "TEXT", true, 1}}}}, {});
    EXPECT_EQ(
        base::writeCompactJson(snapshot.fingerprintInput()),
        QByteArray(R"({"schema_version":61,"migration_checksum":")") + checksum +
            R"(","objects":[{"type":"table","name":"t","table":"t","sql":null},{"type":"trigger",)"
            R"("name":"g","table":"t","sql":"x\n\"y\""}],"columns":{"t":[{"position":0,"name":"a",)"
            R"("type":"TEXT","not_null":true,"primary_key_position":1}]},"index_columns":{}})");
    EXPECT_EQ(snapshot.fingerprint().size(), 64);
}

// Names are bound, not spliced: a table whose name carries a double quote is read correctly.
TEST_F(SchemaSnapshot, NamesWithQuotesAreReadAsBoundValues) {
    sqlite::Connection connection =
        database("quotes.sqlite3",
                 "CREATE TABLE \"odd\"\"name\" (v TEXT NOT NULL);"
                 "CREATE INDEX \"odd\"\"index\" ON \"odd\"\"name\" (v)");
    const PortfolioSchemaSnapshot snapshot = capture(connection);
    const QList<SchemaColumnEntry>* columns = snapshot.columnsOf(QStringLiteral("odd\"name"));
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->size(), 1);
    EXPECT_EQ(snapshot.indexColumns().first(),
              (SchemaIndexColumns{"odd\"index", QStringList{"v"}}));
}

TEST_F(SchemaSnapshot, CaptureFailsWithoutExactlyOneMetadataRow) {
    sqlite::Connection empty = database("empty.sqlite3", "DELETE FROM schema_metadata");
    EXPECT_FALSE(capturePortfolioSchemaSnapshot(empty).has_value());
    sqlite::Connection twice =
        database("twice.sqlite3",
                 QStringLiteral("INSERT INTO schema_metadata VALUES (2, 61, '%1')").arg(checksum));
    EXPECT_FALSE(capturePortfolioSchemaSnapshot(twice).has_value());
    sqlite::Connection none = open("none.sqlite3");
    EXPECT_FALSE(capturePortfolioSchemaSnapshot(none).has_value());
}

}  // namespace
}  // namespace corvel::data
