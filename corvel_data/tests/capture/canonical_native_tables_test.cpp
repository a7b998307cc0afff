#include "corvel_data/capture/canonical_native_tables.h"

#include "corvel_data/tests/capture/fresh_workspace_fixture.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

// Prints a table the way a failure message needs it.
QString describeNativeTable(const NativeTableV1& table) {
    QStringList columns;
    for (const NativeColumnV1& column : table.columns()) {
        columns << column.name() + u' ' + nativeStorageName(column.storage()) +
                       (column.nullable() ? QStringLiteral(" null") : QString());
    }
    return table.name() + QStringLiteral(" key(") + table.key().join(u',') + QStringLiteral(") ") +
           columns.join(QStringLiteral(", "));
}

const NativeTableV1* registryTableNamed(const QString& name) {
    for (const NativeTableV1& table : canonicalNativeTablesV61()) {
        if (table.name() == name) {
            return &table;
        }
    }
    return nullptr;
}

class NativeTableRegistry : public testing::FreshWorkspaceTest {};

TEST_F(NativeTableRegistry, EqualsTheTablesOfAFreshSchema61File) {
    sqlite::Connection connection = testing::openDesktopConnection(freshCopy());
    QList<NativeTableV1> declared;
    auto tables = connection.prepare(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name <> 'schema_metadata' ORDER "
        "BY name");
    ASSERT_TRUE(tables);
    ASSERT_TRUE(tables->forEach([&](const sqlite::Statement& row) {
        const QString name = row.columnText(0);
        auto info = connection.query(
            "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid", name);
        ASSERT_TRUE(info);
        QList<NativeColumnV1> columns;
        QMap<std::int64_t, QString> key;
        ASSERT_TRUE(info->forEach([&](const sqlite::Statement& column) {
            const QString type = column.columnText(1);
            const NativeStorageV1 storage = type == u"TEXT"      ? NativeStorageV1::text
                                            : type == u"INTEGER" ? NativeStorageV1::integer
                                            : type == u"BLOB"    ? NativeStorageV1::blob
                                                                 : NativeStorageV1::real;
            EXPECT_NE(storage, NativeStorageV1::real)
                << name.toStdString() << ' ' << type.toStdString();
            columns.append({column.columnText(0), storage, column.columnInt64(2) == 0});
            if (column.columnInt64(3) > 0) {
                key.insert(column.columnInt64(3), column.columnText(0));
            }
        }));
        declared.append(NativeTableV1(columns, name, key.values()));
    }));

    const QList<NativeTableV1>& registry = canonicalNativeTablesV61();
    ASSERT_EQ(registry.size(), declared.size());
    for (qsizetype i = 0; i < registry.size(); ++i) {
        EXPECT_EQ(describeNativeTable(registry[i]), describeNativeTable(declared[i]));
    }
    EXPECT_EQ(registry, declared);
}

TEST(NativeTableRegistryContent, TotalsOrderAndColumnRulesHold) {
    const QList<NativeTableV1>& registry = canonicalNativeTablesV61();
    int columns = 0, text = 0, integer = 0, blob = 0, nullable = 0;
    QStringList blobs;
    QString previous;
    for (const NativeTableV1& table : registry) {
        const std::string name = table.name().toStdString();
        EXPECT_LT(previous, table.name()) << name;
        previous = table.name();
        EXPECT_FALSE(table.name().startsWith(u"bw_")) << name;
        EXPECT_NE(table.name(), u"schema_metadata");
        EXPECT_GE(table.columns().size(), 2) << name;
        EXPECT_LE(table.columns().size(), 40) << name;
        EXPECT_FALSE(table.key().isEmpty()) << name;
        QSet<QString> names;
        for (const NativeColumnV1& column : table.columns()) {
            EXPECT_FALSE(names.contains(column.name())) << name;
            names.insert(column.name());
            ++columns;
            text += column.storage() == NativeStorageV1::text ? 1 : 0;
            integer += column.storage() == NativeStorageV1::integer ? 1 : 0;
            nullable += column.nullable() ? 1 : 0;
            if (column.storage() == NativeStorageV1::blob) {
                ++blob;
                EXPECT_TRUE(column.nullable()) << name;
                blobs << table.name() + u'.' + column.name();
            }
        }
        // The change collector accepts only non-null text or integer keys.
        for (const QString& key : table.key()) {
            const auto column = std::find_if(
                table.columns().cbegin(), table.columns().cend(),
                [&key](const NativeColumnV1& candidate) { return candidate.name() == key; });
            ASSERT_NE(column, table.columns().cend()) << name << ' ' << key.toStdString();
            EXPECT_FALSE(column->nullable()) << name << ' ' << key.toStdString();
            EXPECT_TRUE(column->storage() == NativeStorageV1::text ||
                        column->storage() == NativeStorageV1::integer)
                << name << ' ' << key.toStdString();
        }
    }
    EXPECT_EQ(registry.size(), 99);
    EXPECT_EQ(columns, 1132);
    EXPECT_EQ(text, 985);
    EXPECT_EQ(integer, 145);
    EXPECT_EQ(blob, 2);
    EXPECT_EQ(nullable, 262);
    EXPECT_EQ(blobs, QStringList({"document_server_results.response_bytes",
                                  "document_server_results.upload_bytes"}));
}

TEST(NativeTableRegistryContent, KeysKeepTheirDeclaredOrder) {
    const QList<std::pair<QString, QStringList>> cases{
        {"reimbursement_year_end_checks",
         {"portfolio_id", "property_id", "year", "currency", "version"}},
        {"income_fee_preferences", {"portfolio_id", "property_id", "platform_id", "booked_from"}},
        {"document_candidate_alternatives", {"candidate_id", "alternative_candidate_id"}},
        {"year_archive_cleanup", {"operation_id", "relative_token"}},
        {"expenses", {"id"}},
        {"building_rental_use_proofs", {"result_id"}},
        {"counterparty_eligible_categories", {"counterparty_id", "category_id"}},
        {"counterparty_selected_properties", {"counterparty_id", "property_id"}},
        {"expense_category_counterparty_kinds", {"category_id", "kind"}},
    };
    for (const auto& [name, key] : cases) {
        const NativeTableV1* table = registryTableNamed(name);
        ASSERT_NE(table, nullptr) << name.toStdString();
        EXPECT_EQ(table->key(), key) << name.toStdString();
    }
    // The three link tables are their key and nothing else; the proof table has one column more.
    for (const char* name : {"counterparty_eligible_categories", "counterparty_selected_properties",
                             "expense_category_counterparty_kinds", "building_rental_use_proofs"}) {
        EXPECT_EQ(registryTableNamed(QString::fromLatin1(name))->columns().size(), 2) << name;
    }
}

TEST(NativeTableRegistryContent, ColumnsAddedByLaterStepsFollowTheirPlace) {
    // In the mortgage tables the building group follows the property, both nullable.
    for (const char* name : {"mortgage_obligations", "mortgage_records"}) {
        const QList<NativeColumnV1>& columns =
            registryTableNamed(QString::fromLatin1(name))->columns();
        EXPECT_EQ(columns[2], NativeColumnV1("property_id", NativeStorageV1::text, true)) << name;
        EXPECT_EQ(columns[3], NativeColumnV1("building_group_id", NativeStorageV1::text, true))
            << name;
    }
    const QList<NativeColumnV1>& expenses = registryTableNamed("expenses")->columns();
    EXPECT_EQ(expenses.size(), 29);
    EXPECT_EQ(expenses.constLast(),
              NativeColumnV1("receipt_selection_json", NativeStorageV1::text, true));
}

TEST_F(NativeTableRegistry, StorageNamesAreThoseOfSqliteTypeof) {
    sqlite::Connection connection = open();
    auto row = connection.prepare("SELECT typeof('a'), typeof(1), typeof(1.5), typeof(x'00')");
    ASSERT_TRUE(row && row->step());
    const QList<NativeStorageV1> storages{NativeStorageV1::text, NativeStorageV1::integer,
                                          NativeStorageV1::real, NativeStorageV1::blob};
    for (int i = 0; i < storages.size(); ++i) {
        EXPECT_EQ(nativeStorageName(storages[i]), row->columnText(i));
        EXPECT_EQ(toString(storages[i]), QStringLiteral("NativeStorageV1.") + row->columnText(i));
    }
}

}  // namespace
}  // namespace corvel::data
