#include "corvel_data/schema/portfolio_schema_catalog.h"

#include "corvel_data/tests/schema/schema_61_inventory.h"
#include "corvel_data/tests/workspace_rows.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <QProcess>

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

TEST(SchemaCatalog, DeclaredObjectsInTheirFixedOrder) {
    const QList<SchemaEntity>& entities = allSchemaEntities();
    ASSERT_EQ(entities.size(), 166);
    const QList<SchemaEntity> tables = allTables();
    ASSERT_EQ(tables.size(), 49);
    EXPECT_EQ(tables.first().name, QLatin1String("schema_metadata"));
    EXPECT_EQ(tables.first().descriptor, QLatin1String("schemaMetadataRows"));
    EXPECT_EQ(tables.last().name, QLatin1String("backup_history"));
    EXPECT_EQ(entities.at(49).name, QLatin1String("portfolios_one_active"));
    EXPECT_EQ(entities.at(49).descriptor, QLatin1String("portfoliosOneActive"));
    EXPECT_EQ(entities.at(49).createStatement,
              QLatin1String("CREATE UNIQUE INDEX portfolios_one_active ON portfolios (is_active) "
                            "WHERE is_active = 1"));
    EXPECT_EQ(entities.last().name, QLatin1String("backup_history_list"));
    EXPECT_EQ(entities.last().descriptor, QLatin1String("backupHistoryList"));
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const SchemaEntity& entity = entities.at(i);
        EXPECT_EQ(entity.kind, i < 49 ? SchemaEntity::Kind::table : SchemaEntity::Kind::index);
        EXPECT_EQ(entity.definition != nullptr, i < 49) << entity.name.toStdString();
        if (entity.kind == SchemaEntity::Kind::index) {
            // Declared index statements put a space between the table and its columns.
            EXPECT_TRUE(entity.createStatement.contains(QStringLiteral(" ON ") + entity.table +
                                                        QStringLiteral(" (")))
                << entity.createStatement.toStdString();
        }
    }
}

class FreshSchema : public sqlite::testing::SqliteTest {
protected:
    QString path = pathOf(QStringLiteral("fresh.sqlite3"));
    sqlite::Connection db = testing::createWorkspace(path);

    QStringList names(const char* type) {
        auto statement = db.prepare(
            "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY "
            "name");
        statement->bind(1, type);
        QStringList list;
        (void)statement->forEach(
            [&list](const sqlite::Statement& row) { list << row.columnText(0); });
        return list;
    }
};

TEST_F(FreshSchema, HoldsExactlyTheInventoryOfSchema61) {
    const auto difference = [](const QStringList& actual, const QStringList& expected) {
        QStringList extra;
        for (const QString& name : actual) {
            if (!expected.contains(name)) {
                extra << u'+' + name;
            }
        }
        for (const QString& name : expected) {
            if (!actual.contains(name)) {
                extra << u'-' + name;
            }
        }
        return extra;
    };
    EXPECT_EQ(difference(names("table"), testing::schema61Tables()), QStringList());
    EXPECT_EQ(difference(names("index"), testing::schema61Indexes()), QStringList());
    EXPECT_EQ(difference(names("trigger"), testing::schema61Triggers()), QStringList());
    EXPECT_TRUE(names("view").isEmpty());
}

// Counted the way a person checks a file: with the sqlite3 command line.
TEST_F(FreshSchema, CommandLineCountsTheTablesIndexesAndTriggers) {
    db.close();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {path, QStringLiteral("SELECT type, count(*) FROM sqlite_master WHERE name NOT "
                                      "LIKE 'sqlite_%' GROUP BY type ORDER BY type; PRAGMA "
                                      "user_version; SELECT count(*) FROM migration_history;")});
    if (!shell.waitForStarted()) {
        GTEST_SKIP() << "the sqlite3 command line is not installed";
    }
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              QStringList({"index|157", "table|100", "trigger|228", "61", "61"}));
}

TEST_F(FreshSchema, DeclaredIndexesComeBeforeAnyTriggerAndTargetsEndWithTheirDimensions) {
    const auto rowid = [this](const char* sql) {
        return db.scalar<std::int64_t>(sql).value().value_or(-1);
    };
    EXPECT_LT(rowid("SELECT max(rowid) FROM sqlite_master WHERE name = 'backup_history_list'"),
              rowid("SELECT min(rowid) FROM sqlite_master WHERE type = 'trigger'"));
    EXPECT_EQ(rows(db,
                   "SELECT name FROM pragma_table_info('local_metric_targets') ORDER BY cid "
                   "DESC LIMIT 2"),
              QStringList({"dimension_key", "dimension_kind"}));
    for (const SchemaEntity& entity : allTables()) {
        EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                          "AND name = '%1'")
                               .arg(entity.name)
                               .toUtf8()),
                  QStringList{"1"});
    }
}

}  // namespace
}  // namespace corvel::data
