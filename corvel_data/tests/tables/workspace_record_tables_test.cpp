#include "corvel_data/tables/workspace_record_tables.h"
#include "corvel_data/tables/schema_text.h"

#include "corvel_data/tables/configuration_analysis_tables.h"
#include "corvel_data/tables/expense_tables.h"
#include "corvel_data/tables/import_tables.h"
#include "corvel_data/tables/income_stay_tables.h"
#include "corvel_data/tables/scope_property_tables.h"
#include "corvel_data/tests/tables/record_tables_fixture.h"
#include "corvel_data/tests/tables/record_tables_schema_texts.h"
#include "corvel_domain/properties/property_listing_platform_label_policy.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvel::data {
namespace {

namespace scope = scope_property_tables;

// The stored schema outside the core tables and the stand-in attachment table, keyed by
// "type name", as "table|sql".
QMap<QString, QString> recordSchema(sqlite::Connection& connection) {
    QMap<QString, QString> objects;
    auto statement = connection.prepare(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL AND tbl_name "
        "NOT IN ('schema_metadata', 'migration_history', 'portfolios', 'portfolio_settings', "
        "'audit_events', 'attachment_metadata', 'document_extraction_jobs')");
    EXPECT_TRUE(statement.has_value());
    if (!statement) {
        return objects;
    }
    auto read = statement->forEach([&objects](const sqlite::Statement& row) {
        objects.insert(row.columnText(0) + u' ' + row.columnText(1),
                       row.columnText(2) + u'|' + row.columnText(3));
    });
    EXPECT_TRUE(read.has_value());
    return objects;
}

QSet<QString> namesOf(sqlite::Connection& connection, const char* type) {
    QSet<QString> names;
    auto statement = connection.query(
        "SELECT name FROM sqlite_master WHERE type = ? AND sql IS NOT NULL AND tbl_name NOT IN "
        "('schema_metadata', 'migration_history', 'portfolios', 'portfolio_settings', "
        "'audit_events', 'attachment_metadata', 'document_extraction_jobs')",
        type);
    EXPECT_TRUE(statement.has_value());
    if (statement) {
        EXPECT_TRUE(statement->forEach(
            [&names](const sqlite::Statement& row) { names.insert(row.columnText(0)); }));
    }
    return names;
}

template <std::size_t N>
QSet<QString> setOf(const char* const (&names)[N]) {
    QSet<QString> set;
    for (const char* name : names) {
        set.insert(QString::fromLatin1(name));
    }
    return set;
}

class WorkspaceRecordTables : public testing::RecordTablesTest {};

TEST_F(WorkspaceRecordTables, CreatesExactlyTheCatalogObjects) {
    EXPECT_EQ(namesOf(db, "table"), setOf(testing::catalogTables));
    EXPECT_EQ(namesOf(db, "index"), setOf(testing::catalogIndexes));
    EXPECT_EQ(namesOf(db, "trigger"), setOf(testing::catalogTriggers));
    // The group delete guard exists only between the scope and the group persistence steps.
    EXPECT_FALSE(namesOf(db, "trigger").contains(QStringLiteral("property_groups_reject_delete")));
}

// The reference text with its rule placeholders written out.
QString withRules(const char* sql) {
    static const QRegularExpression placeholder(QStringLiteral(
        "\\{(instant|nullable_instant|instant_key|utf16):([a-z_]+)(?::(\\d+):(\\d+))?\\}"));
    QString text =
        QString::fromUtf8(sql).replace(QStringLiteral("{label_expression}"),
                                       scope::propertyListingPlatformInvalidLabelExpression());
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString kind = match.captured(1);
        const QString column = match.captured(2);
        out += text.mid(from, match.capturedStart() - from);
        if (kind == u"instant") {
            out += schema_text::instantRule(column);
        } else if (kind == u"nullable_instant") {
            out += schema_text::nullableInstantRule(column);
        } else if (kind == u"instant_key") {
            out += schema_text::instantOrderKey(column);
        } else {
            out += schema_text::utf16LengthRule(column, match.captured(3).toInt(),
                                                match.captured(4).toInt());
        }
        from = match.capturedEnd();
    }
    return out + text.mid(from);
}

TEST_F(WorkspaceRecordTables, StoredTextsAreExactlyTheTableDefinitions) {
    const QMap<QString, QString> stored = recordSchema(db);
    QSet<QString> expectedKeys;
    for (const testing::ExpectedSchemaObject& object : testing::expectedRecordSchema) {
        const QString key =
            QString::fromLatin1(object.type) + u' ' + QString::fromLatin1(object.name);
        expectedKeys.insert(key);
        const QString expected = QString::fromLatin1(object.table) + u'|' + withRules(object.sql);
        EXPECT_EQ(stored.value(key), expected) << key.toStdString();
    }
    EXPECT_EQ(QSet<QString>(stored.keyBegin(), stored.keyEnd()), expectedKeys);
}

TEST_F(WorkspaceRecordTables, DeclaredListsFollowTheCatalogOrder) {
    QStringList tables;
    for (const TableDescriptor* table : workspace_record_tables::declaredTables()) {
        tables << table->name();
    }
    QStringList expectedTables;
    for (std::size_t i = 0; i < 25; ++i) {
        expectedTables << QString::fromLatin1(testing::catalogTables[i]);
    }
    EXPECT_EQ(tables, expectedTables);

    QStringList indexes;
    for (const SchemaStatement& index : workspace_record_tables::declaredIndexes()) {
        indexes << index.name;
        EXPECT_TRUE(index.sql.startsWith(QStringLiteral("CREATE INDEX ") + index.name +
                                         QStringLiteral(" ON ") + index.table + u' ') ||
                    index.sql.startsWith(QStringLiteral("CREATE UNIQUE INDEX ") + index.name +
                                         QStringLiteral(" ON ") + index.table + u' '))
            << index.sql.toStdString();
    }
    QStringList expectedIndexes;
    for (std::size_t i = 0; i < 65; ++i) {
        expectedIndexes << QString::fromLatin1(testing::catalogIndexes[i]);
    }
    EXPECT_EQ(indexes, expectedIndexes);
}

TEST_F(WorkspaceRecordTables, AppendedColumnsComeLastAsOnAnUpgradedFile) {
    EXPECT_EQ(rows(db,
                   "SELECT group_concat(name, ',') FROM (SELECT name FROM "
                   "pragma_table_info('local_metric_targets') ORDER BY cid DESC LIMIT 2)"),
              QStringList{"dimension_key,dimension_kind"});
    EXPECT_EQ(rows(db, "SELECT name FROM pragma_table_info('expenses') WHERE cid >= 25"),
              (QStringList{"paid_in_full_date", "utility_service_ids_json", "utility_bill_number",
                           "receipt_selection_json"}));
    EXPECT_EQ(
        rows(db, "SELECT count(*) FROM pragma_table_info('income_adjustment_nightly_values')"),
        QStringList{"14"});
    EXPECT_EQ(rows(db, "SELECT count(*) FROM pragma_table_info('income_operation_receipts')"),
              QStringList{"8"});
}

// Each step reads the stored shape and adds only what is missing, so running it again over the
// finished schema changes nothing; the steps that edit a stored trigger text find their
// fragment gone and say which guard is missing.
TEST_F(WorkspaceRecordTables, StepsOverTheFinishedSchemaChangeNothingOrNameTheirGuard) {
    const QMap<QString, QString> before = recordSchema(db);
    using Step = std::expected<void, PersistenceError> (*)(sqlite::Connection&);
    for (Step step : std::initializer_list<Step>{
             scope::applyPropertyGroupPersistenceMigration,
             configuration_analysis_tables::applyDateTagLifecycleMigration,
             configuration_analysis_tables::applyLocalTargetDimensionMigration,
             configuration_analysis_tables::applyDashboardScopeDefaultMigration,
             configuration_analysis_tables::applyWorkspacePreferencesMigration,
             income_stay_tables::applyManualIncomePersistenceMigration,
             income_stay_tables::applyIncomeAdjustmentPersistenceMigration,
             income_stay_tables::applyIncomeNetPayoutMigration,
             income_stay_tables::applyIncomeFeeBreakdownMigration,
             income_stay_tables::applyIncomeFeeScheduleMigration,
             income_stay_tables::applyIncomeBookingMetadataMigration,
             expense_tables::applyExpensePaymentDateMigration,
             expense_tables::applyUtilityServicesMigration,
             expense_tables::applyUtilityBillServicesMigration,
             expense_tables::applyExpenseCategoryLifecycleMigration,
             import_tables::applyImportReconciliationLinksMigration,
             scope::createPropertyListingPlatformIndexes,
             scope::createPropertyListingPlatformTriggers,
             scope::createRepositoryContractTables,
             expense_tables::createExpenseStayLinkTable,
             expense_tables::createExpenseStayLinkTriggers,
         }) {
        auto done = step(db);
        EXPECT_TRUE(done.has_value()) << describe(done.error());
    }
    EXPECT_EQ(recordSchema(db), before);

    struct Guarded {
        Step step;
        const char* code;
    };
    for (const Guarded& guarded : {
             Guarded{import_tables::applyImportStayLinksMigration,
                     "import_stay_link_guard_missing"},
             Guarded{import_tables::applyImportCancellationLinksMigration,
                     "import_cancellation_guard_missing"},
         }) {
        auto done = guarded.step(db);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(std::get<CorruptPortfolioMetadata>(done.error()).code(),
                  QString::fromLatin1(guarded.code));
    }
    EXPECT_EQ(recordSchema(db), before);
}

TEST_F(WorkspaceRecordTables, NetPayoutRebuildKeepsRowsIndexesAndDependentTriggers) {
    // Back to the treatment list without net payouts, with a row in the table.
    ok(db.exec(
        "INSERT INTO properties VALUES ('01890a5d-ac96-7000-8000-000000000010', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', 'Alder', 'USD', 'America/Chicago', NULL, "
        "'2025-03-01T14:05:09.000Z', '2025-03-01T14:05:09.000Z', NULL);"
        "INSERT INTO income_transactions VALUES ('01890a5d-ac96-7000-8000-000000000110', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', '01890a5d-ac96-7000-8000-000000000010', NULL, "
        "'2024-03-04', NULL, NULL, 100, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, "
        "'confirmed', '2025-03-01T14:05:09.000Z', '2025-03-01T14:05:09.000Z', NULL);"
        "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, updated_at, "
        "financial_treatment_id) VALUES ('01890a5d-ac96-7000-8000-000000000110', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', '2025-03-01T14:05:09.000Z', "
        "'qualifying_rental_income');"));
    const QMap<QString, QString> before = recordSchema(db);
    QString oldTable = before.value(QStringLiteral("table income_record_extensions"));
    oldTable.replace(QStringLiteral("'net_rental_payout', "), QString());
    oldTable = oldTable.mid(oldTable.indexOf(u'|') + 1)
                   .replace(QStringLiteral("\"income_record_extensions\""),
                            QStringLiteral("income_record_extensions_v0"));
    ok(db.exec("PRAGMA foreign_keys = OFF"));
    QStringList dependents;
    for (const QString& key : before.keys()) {
        const QString sql = before.value(key).mid(before.value(key).indexOf(u'|') + 1);
        if (key.startsWith(QStringLiteral("trigger ")) &&
            sql.contains(QStringLiteral("income_record_extensions"))) {
            ok(db.exec(QStringLiteral("DROP TRIGGER %1").arg(key.mid(8)).toUtf8()));
            dependents << sql;
        }
    }
    ok(db.exec(oldTable.toUtf8()));
    ok(
        db.exec("INSERT INTO income_record_extensions_v0 SELECT * FROM income_record_extensions; "
                "DROP TABLE income_record_extensions; ALTER TABLE income_record_extensions_v0 "
                "RENAME TO income_record_extensions;"));
    for (const QString& sql : dependents) {
        ok(db.exec(sql.toUtf8()));
    }
    ok(db.exec("PRAGMA foreign_keys = ON"));
    ok(
        db.exec("CREATE UNIQUE INDEX income_manual_request_identity ON income_record_extensions "
                "(portfolio_id, request_id) WHERE request_id IS NOT NULL; CREATE INDEX "
                "income_manual_group_lookup ON income_record_extensions (portfolio_id, "
                "manual_entry_group_id)"));
    EXPECT_FALSE(rows(db, "SELECT sql FROM sqlite_master WHERE name = 'income_record_extensions'")
                     .first()
                     .contains(QStringLiteral("net_rental_payout")));

    auto rebuilt = income_stay_tables::applyIncomeNetPayoutMigration(db);
    ASSERT_TRUE(rebuilt.has_value()) << describe(rebuilt.error());
    EXPECT_EQ(recordSchema(db), before);
    EXPECT_EQ(rows(db,
                   "SELECT income_transaction_id, financial_treatment_id FROM "
                   "income_record_extensions"),
              QStringList{"01890a5d-ac96-7000-8000-000000000110|qualifying_rental_income"});
    ok(db.run("UPDATE income_record_extensions SET financial_treatment_id = 'net_rental_payout'"));
}

TEST_F(WorkspaceRecordTables, NetPayoutStepRefusesATableWithoutTheTreatmentList) {
    for (const char* sql : {"DROP TABLE income_record_extensions",
                            "CREATE TABLE income_record_extensions (income_transaction_id TEXT "
                            "NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL)"}) {
        ok(db.exec(sql));
    }
    auto done = income_stay_tables::applyIncomeNetPayoutMigration(db);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(std::get<CorruptPortfolioMetadata>(done.error()).code(),
              QStringLiteral("income_net_payout_source_schema"));
}

TEST_F(WorkspaceRecordTables, GroupPersistenceNumbersGroupsAfterTheLargestOrder) {
    const char* portfolio = "01890a5d-ac96-774b-bcce-b302099a8057";
    ok(
        db.run("INSERT INTO property_groups VALUES ('01890a5d-ac96-7000-8000-000000000020', ?, "
               "'Existing', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', NULL)",
               portfolio));
    ok(
        db.run("INSERT INTO property_group_lifecycle_extensions (property_group_id, portfolio_id, "
               "display_order, updated_at) VALUES ('01890a5d-ac96-7000-8000-000000000020', ?, 4, "
               "'2025-01-01T00:00:00.000Z')",
               portfolio));
    // Inserted out of creation order; numbered by (created_at, id).
    for (const char* group :
         {"'01890a5d-ac96-7000-8000-000000000023', 'C', '2025-03-03T00:00:00.000Z'",
          "'01890a5d-ac96-7000-8000-000000000021', 'A', '2025-03-01T00:00:00.000Z'",
          "'01890a5d-ac96-7000-8000-000000000022', 'B', '2025-03-02T00:00:00.000Z'"}) {
        ok(db.run(
            QStringLiteral("INSERT INTO property_groups (id, display_name, created_at, "
                           "portfolio_id, updated_at) VALUES (%1, ?1, '2025-04-01T00:00:00.000Z')")
                .arg(QString::fromLatin1(group))
                .toUtf8(),
            portfolio));
    }
    ok(db.exec(scope::propertyGroupsRejectDeleteTrigger().sql.toUtf8()));
    auto done = scope::applyPropertyGroupPersistenceMigration(db);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(rows(db,
                   "SELECT g.display_name, e.display_order, e.version, e.updated_at = "
                   "g.updated_at FROM property_group_lifecycle_extensions e JOIN "
                   "property_groups g ON g.id = e.property_group_id ORDER BY "
                   "e.display_order"),
              (QStringList{"Existing|4|1|1", "A|5|1|1", "B|6|1|1", "C|7|1|1"}));
    EXPECT_EQ(rows(db,
                   "SELECT count(*) FROM sqlite_master WHERE name = "
                   "'property_groups_reject_delete'"),
              QStringList{"0"});
}

TEST_F(WorkspaceRecordTables, DashboardDefaultsCarryOverOnlyActiveDashboardsOfNamedScopes) {
    const char* portfolio = "01890a5d-ac96-774b-bcce-b302099a8057";
    ok(db.exec("DROP TABLE dashboard_scope_defaults"));
    ok(
        db.run("INSERT INTO dashboard_definitions VALUES ('01890a5d-ac96-7000-8000-000000000070', "
               "?, 'main', 'Main', 'custom', 'portfolio', NULL, '[]', 1, 1, 'active', "
               "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', NULL)",
               portfolio));
    ok(
        db.run("INSERT INTO property_groups VALUES ('01890a5d-ac96-7000-8000-000000000020', ?, "
               "'Coast', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', NULL)",
               portfolio));
    ok(
        db.run("INSERT INTO active_scope_preferences VALUES (?, 'propertyGroup', "
               "'01890a5d-ac96-7000-8000-000000000020', '[]', "
               "'01890a5d-ac96-7000-8000-000000000070', NULL, '2025-02-01T00:00:00.000Z')",
               portfolio));
    auto done = configuration_analysis_tables::applyDashboardScopeDefaultMigration(db);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(rows(db,
                   "SELECT scope_kind, dashboard_id, version, created_at FROM "
                   "dashboard_scope_defaults"),
              QStringList{"property_group|01890a5d-ac96-7000-8000-000000000070|1|2025-02-01T00:"
                          "00:00.000Z"});

    // An archived dashboard gives no default.
    ok(
        db.exec("DELETE FROM dashboard_scope_defaults; UPDATE dashboard_definitions SET "
                "lifecycle_state = 'archived', archived_at = '2025-03-01T00:00:00.000Z'"));
    ASSERT_TRUE(configuration_analysis_tables::applyDashboardScopeDefaultMigration(db).has_value());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM dashboard_scope_defaults"), QStringList{"0"});
}

TEST_F(WorkspaceRecordTables, UtilityBillIdentityCopiesTheKeyOfManualUtilityBillsOnly) {
    const char* portfolio = "01890a5d-ac96-774b-bcce-b302099a8057";
    ok(db.exec("ALTER TABLE expenses DROP COLUMN utility_bill_number"));
    ok(
        db.run("INSERT INTO properties VALUES ('01890a5d-ac96-7000-8000-000000000010', ?, "
               "'Alder', 'USD', 'America/Chicago', NULL, '2025-01-01T00:00:00.000Z', "
               "'2025-01-01T00:00:00.000Z', NULL)",
               portfolio));
    ok(
        db.run("INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
               "display_name, display_order, receipt_expectation, allowed_treatments_json, "
               "created_at, updated_at) VALUES ('01890a5d-ac96-7000-8000-000000000080', ?1, "
               "'builtIn', 'electricity', 'Electricity', 500, 'expected', '[\"operating\"]', "
               "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z'), "
               "('01890a5d-ac96-7000-8000-000000000081', ?1, 'builtIn', 'cleaning', 'Cleaning', "
               "100, 'expected', '[\"operating\"]', '2025-01-01T00:00:00.000Z', "
               "'2025-01-01T00:00:00.000Z')",
               portfolio));
    for (const char* values :
         {"'01890a5d-ac96-7000-8000-000000000090', '01890a5d-ac96-7000-8000-000000000080', "
          "'manual', 'bill-1'",
          "'01890a5d-ac96-7000-8000-000000000091', '01890a5d-ac96-7000-8000-000000000081', "
          "'manual', 'receipt-2'",
          "'01890a5d-ac96-7000-8000-000000000092', '01890a5d-ac96-7000-8000-000000000080', "
          "'document', 'doc-3'"}) {
        ok(db.run(QStringLiteral(
                      "INSERT INTO expenses (id, category_id, source_kind, source_key, "
                      "portfolio_id, expense_date, original_amount_minor, original_currency_code, "
                      "receipt_expectation, review_state, treatment_kind, target_kind, "
                      "target_ref_id, allocation_state, authority_revision, created_at, "
                      "updated_at) VALUES (%1, ?, '2024-03-01', 100, 'USD', 'expected', "
                      "'pending', 'operating', 'property', "
                      "'01890a5d-ac96-7000-8000-000000000010', 'notRequired', 1, "
                      "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')")
                      .arg(QString::fromLatin1(values))
                      .toUtf8(),
                  portfolio));
    }
    // The bill number backfill is an update the category archive must not block.
    ok(db.exec("UPDATE expense_categories SET archived_at = '2025-02-01T00:00:00.000Z'"));
    auto done = expense_tables::applyUtilityBillIdentityMigration(db);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(rows(db, "SELECT source_key, utility_bill_number FROM expenses ORDER BY id"),
              (QStringList{"bill-1|bill-1", "receipt-2|NULL", "doc-3|NULL"}));
}

// Membership of every scalar value in a table of inclusive ranges.
std::vector<bool> membership(const QList<scope::ScalarRange>& ranges) {
    std::vector<bool> listed(0x110000, false);
    for (const auto& [first, last] : ranges) {
        for (int c = first; c <= last; ++c) {
            listed[static_cast<std::size_t>(c)] = true;
        }
    }
    return listed;
}

// The label trigger and the label policy must classify every code point alike. The trigger's
// tables are fixed in the source (its text is part of the schema fingerprint) while the policy
// asks the ICU this build links for the marks, so a different Unicode version fails here.
TEST(PropertyListingPlatformLabelRule, RangeTablesAgreeWithTheLabelPolicy) {
    using Policy = domain::PropertyListingPlatformLabelPolicy;
    const std::vector<bool> unsafe = membership(scope::labelUnsafeRanges());
    // The trigger adds the noncharacters to its unsafe table, as the policy does.
    const auto unsafeInTrigger = [&unsafe](char32_t c) {
        return unsafe[c] || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) >= 0xFFFE;
    };
    const std::vector<bool> whitespace = membership(scope::labelWhitespaceRanges());
    const std::vector<bool> variation = membership(scope::labelVariationRanges());
    const std::vector<bool> mark = membership(scope::labelMarkRanges());
    const std::vector<bool> emoji = membership(scope::labelEmojiBaseRanges());
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto value = static_cast<std::uint32_t>(c);
        ASSERT_EQ(unsafeInTrigger(c), Policy::isForbidden(c)) << "unsafe, code point " << value;
        ASSERT_EQ(whitespace[c], Policy::isWhiteSpace(c)) << "whitespace, code point " << value;
        ASSERT_EQ(variation[c], Policy::isVariationSelector(c))
            << "variation, code point " << value;
        ASSERT_EQ(mark[c], Policy::isCombiningMark(c)) << "mark, code point " << value;
        ASSERT_EQ(emoji[c], Policy::isEmojiBase(c)) << "emoji base, code point " << value;
    }
    for (const QList<scope::ScalarRange>* table :
         {&scope::labelUnsafeRanges(), &scope::labelWhitespaceRanges(),
          &scope::labelVariationRanges(), &scope::labelMarkRanges(),
          &scope::labelEmojiBaseRanges()}) {
        EXPECT_TRUE(std::is_sorted(table->begin(), table->end()));
    }
}

TEST(PropertyListingPlatformLabelRule, RangePredicateWritesSinglesAndSpans) {
    EXPECT_EQ(scope::propertyListingPlatformRangePredicate({{9, 9}, {8192, 8202}}),
              QStringLiteral("(scalar = 9) OR (scalar BETWEEN 8192 AND 8202)"));
    EXPECT_EQ(scope::labelUnsafeRanges().size(), 22);
    EXPECT_EQ(scope::labelWhitespaceRanges().size(), 8);
    EXPECT_EQ(scope::labelVariationRanges().size(), 4);
    EXPECT_EQ(scope::labelEmojiBaseRanges().size(), 30);
    // The ordinary space is only a cluster break, never unsafe.
    const QString expression = scope::propertyListingPlatformInvalidLabelExpression();
    EXPECT_TRUE(expression.contains(QStringLiteral("OR ((scalar = 9) OR (scalar = 160) OR")));
}

}  // namespace
}  // namespace corvel::data

namespace corvel::data {
namespace {

class PortfolioSettingsStep : public testing::CoreSchemaTest {};

TEST_F(PortfolioSettingsStep, DerivesRegionAndTimeZoneFromTheLocale) {
    ok(db.exec("DROP TABLE portfolio_settings"));
    ok(db.exec(core_workspace_tables::schemaOnePortfolioSettingsRows().createStatement().toUtf8()));
    const char* portfolios[] = {portfolioId, "01890a5d-ac96-7000-8000-000000000002",
                                "01890a5d-ac96-7000-8000-000000000003"};
    const char* locales[] = {"en_GB", "fr-CA", "de-DE"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            ok(
                db.run("INSERT INTO portfolios (id, display_name, is_active, created_at, "
                       "updated_at) VALUES (?, 'Other', 0, ?2, ?2)",
                       portfolios[i], createdAt));
        }
        ok(db.run("INSERT INTO portfolio_settings VALUES (?, 'USD', ?, 7, ?3, ?3)", portfolios[i],
                  locales[i], createdAt));
    }
    auto done = configuration_analysis_tables::applyPortfolioSettingsMigration(db);
    ASSERT_TRUE(done.has_value()) << testing::describe(done.error());
    EXPECT_EQ(rows(db,
                   "SELECT locale_tag, region_code, default_time_zone_id, "
                   "default_date_range_preset_id, theme_preference_id, "
                   "backup_reminder_enabled FROM portfolio_settings ORDER BY portfolio_id"),
              (QStringList{"fr-CA|CA|America/Toronto|year_to_date|system|1",
                           "de-DE|US|America/Chicago|year_to_date|system|1",
                           "en_GB|GB|Europe/London|year_to_date|system|1"}));
    // Canonical now: a second run leaves the table alone.
    const QStringList table =
        rows(db, "SELECT sql FROM sqlite_master WHERE name = 'portfolio_settings'");
    ASSERT_TRUE(configuration_analysis_tables::applyPortfolioSettingsMigration(db).has_value());
    EXPECT_EQ(rows(db, "SELECT sql FROM sqlite_master WHERE name = 'portfolio_settings'"), table);
}

TEST_F(PortfolioSettingsStep, RefusesASettingsTableWithoutItsBaseColumns) {
    ok(db.exec("DROP TABLE portfolio_settings"));
    ok(db.exec("CREATE TABLE portfolio_settings (portfolio_id TEXT NOT NULL PRIMARY KEY)"));
    auto done = configuration_analysis_tables::applyPortfolioSettingsMigration(db);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(std::get<CorruptPortfolioMetadata>(done.error()).code(),
              QStringLiteral("portfolio_settings_migration_source"));
}

}  // namespace
}  // namespace corvel::data

namespace corvel::data {
namespace {

namespace scope = scope_property_tables;

// 2025-06-01T12:00:00Z
domain::Instant fixedClock() {
    return domain::Instant::fromMicrosecondsSinceEpoch(1748779200000000);
}

class RecordTableSteps : public testing::RecordTablesTest {
protected:
    void exec(const char* sql) { ok(db.exec(sql)); }
};

TEST_F(RecordTableSteps, AirbnbBackfillAddsOneRowPerUnambiguousProperty) {
    // A: confirmed Airbnb mapping, no platform row. B: mapping but already on Airbnb. C: its
    // mapping comes from another export. D: archived after its mapping was confirmed.
    exec(
        "INSERT INTO properties (id, portfolio_id, display_name, currency_code, time_zone_id, "
        "created_at, updated_at) SELECT '01890a5d-ac96-7000-8000-00000000001' || n, "
        "'01890a5d-ac96-774b-bcce-b302099a8057', 'Listing ' || n, 'USD', 'America/Chicago', "
        "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z' FROM (SELECT 1 AS n UNION ALL "
        "SELECT 2 "
        "UNION ALL SELECT 3 UNION ALL SELECT 4)");
    exec(
        "INSERT INTO import_listing_mappings SELECT '01890a5d-ac96-7000-8000-00000000002' || n, "
        "'01890a5d-ac96-774b-bcce-b302099a8057', CASE n WHEN 3 THEN 'airbnb_earnings_us_en' "
        "ELSE 'airbnb_reservations_us_en' END, 'listing-' || n, "
        "'01890a5d-ac96-7000-8000-00000000001' || n, 'confirmed', 'active', 1, 1, 'user', "
        "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', NULL FROM (SELECT 1 AS n UNION "
        "ALL "
        "SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4)");
    exec(
        "UPDATE properties SET archived_at = '2025-02-01T00:00:00.000Z' WHERE id = "
        "'01890a5d-ac96-7000-8000-000000000014'");
    exec(
        "INSERT INTO property_listing_platforms VALUES ('01890a5d-ac96-7000-8000-000000000032', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', '01890a5d-ac96-7000-8000-000000000012', "
        "'airbnb', 'Airbnb', 0, 1, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', NULL)");
    for (int run = 0; run < 2; ++run) {
        auto done = scope::backfillUnambiguousAirbnbPropertyPlatforms(db, fixedClock);
        ASSERT_TRUE(done.has_value()) << describe(done.error());
    }
    EXPECT_EQ(rows(db,
                   "SELECT property_id, platform_key, display_label, is_custom, version, "
                   "created_at = updated_at, created_at FROM property_listing_platforms "
                   "ORDER BY property_id"),
              (QStringList{"01890a5d-ac96-7000-8000-000000000011|airbnb|Airbnb|0|1|1|2025-06-01T"
                           "12:00:00.000Z",
                           "01890a5d-ac96-7000-8000-000000000012|airbnb|Airbnb|0|1|1|2025-01-01T"
                           "00:00:00.000Z"}));
}

TEST_F(RecordTableSteps, InitialAreaStepExtendsOnlyTheProfileSavedWithItsProperty) {
    // Two listings created with a first area profile in one operation each; the second
    // profile starts two days after its creation and stays as it is.
    for (const char* sql : {
             "INSERT INTO properties (id, portfolio_id, display_name, currency_code, "
             "time_zone_id, created_at, updated_at) VALUES "
             "('01890a5d-ac96-7000-8000-000000000011', '01890a5d-ac96-774b-bcce-b302099a8057', "
             "'Alder', 'USD', 'America/Chicago', '2025-03-01T10:00:00.000Z', "
             "'2025-03-01T10:00:00.000Z'), ('01890a5d-ac96-7000-8000-000000000012', "
             "'01890a5d-ac96-774b-bcce-b302099a8057', 'Birch', 'USD', 'America/Chicago', "
             "'2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z')",
             "INSERT INTO property_use_profiles VALUES ('01890a5d-ac96-7000-8000-000000000021', "
             "'01890a5d-ac96-774b-bcce-b302099a8057', '01890a5d-ac96-7000-8000-000000000011', "
             "100000, 40000, 'squareFeet', 0, NULL, NULL, NULL, 'user', '2025-03-01', NULL, "
             "'2025-03-01T10:00:00.000Z', NULL), ('01890a5d-ac96-7000-8000-000000000022', "
             "'01890a5d-ac96-774b-bcce-b302099a8057', '01890a5d-ac96-7000-8000-000000000012', "
             "100000, 40000, 'squareFeet', 0, NULL, NULL, NULL, 'user', '2025-03-03', NULL, "
             "'2025-03-01T10:00:00.000Z', NULL)",
             "INSERT INTO audit_events SELECT '01890a5d-ac96-7000-8000-0000000001' || n || k, "
             "'01890a5d-ac96-774b-bcce-b302099a8057', '2025-03-01T10:00:00.000Z', 'user', CASE k "
             "WHEN 1 THEN 'propertyCreated' ELSE 'propertyUseProfileSaved' END, CASE k WHEN 1 "
             "THEN 'property' ELSE 'property_use_profile' END, CASE k WHEN 1 THEN "
             "'01890a5d-ac96-7000-8000-00000000001' || n ELSE "
             "'01890a5d-ac96-7000-8000-00000000002' || n END, "
             "'01890a5d-ac96-7000-8000-0000000009' || n || '0', CASE k WHEN 1 THEN '{}' ELSE "
             "'{\"operation\":\"property_use_create\"}' END FROM (SELECT 1 AS n UNION ALL SELECT "
             "2) JOIN (SELECT 1 AS k UNION ALL SELECT 2)",
         }) {
        exec(sql);
    }
    const QStringList trigger = rows(
        db, "SELECT sql FROM sqlite_master WHERE name = 'property_use_profiles_immutable_history'");
    auto done = scope::applyPropertyInitialAreaMigration(db, fixedClock);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(rows(db, "SELECT id, effective_from FROM property_use_profiles ORDER BY id"),
              (QStringList{"01890a5d-ac96-7000-8000-000000000021|0001-01-01",
                           "01890a5d-ac96-7000-8000-000000000022|2025-03-03"}));
    EXPECT_EQ(rows(db,
                   "SELECT actor_kind, action_kind, entity_id, occurred_at, metadata_json "
                   "FROM audit_events WHERE actor_kind = 'system'"),
              QStringList{"system|propertyUseProfileSaved|01890a5d-ac96-7000-8000-000000000021|"
                          "2025-06-01T12:00:00.000Z|{\"operation\":\"property_initial_area_"
                          "history\",\"schema_version\":\"38\",\"reason_code\":\"initial_setup_"
                          "date_2025-03-01\"}"});
    // The history guard is back as it was.
    EXPECT_EQ(rows(db,
                   "SELECT sql FROM sqlite_master WHERE name = "
                   "'property_use_profiles_immutable_history'"),
              trigger);
}

TEST_F(RecordTableSteps, LegacyCanonicalizationKeepsRowsTriggersAndIndexes) {
    exec(
        "INSERT INTO properties (id, portfolio_id, display_name, currency_code, time_zone_id, "
        "created_at, updated_at) VALUES ('01890a5d-ac96-7000-8000-000000000011', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', 'Alder', 'USD', 'America/Chicago', "
        "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')");
    exec(
        "INSERT INTO property_groups VALUES ('01890a5d-ac96-7000-8000-000000000020', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', 'Coast', '2025-01-01T00:00:00.000Z', "
        "'2025-01-01T00:00:00.000Z', NULL)");
    exec(
        "INSERT INTO property_group_memberships VALUES ('01890a5d-ac96-7000-8000-000000000030', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', '01890a5d-ac96-7000-8000-000000000020', "
        "'01890a5d-ac96-7000-8000-000000000011', '2025-01-01T00:00:00.000Z', NULL, "
        "'2025-01-01T00:00:00.000Z')");
    ASSERT_TRUE(scope::createRepositoryContractIndexes(db).has_value());
    const QStringList triggers =
        rows(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    const QStringList indexes = rows(
        db,
        "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");

    auto done = scope::canonicalizeLegacyCoreSchema(db);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(rows(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              triggers);
    EXPECT_EQ(rows(db,
                   "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                   "ORDER BY name"),
              indexes);
    EXPECT_EQ(rows(db,
                   "SELECT p.display_name, g.display_name FROM property_group_memberships m "
                   "JOIN properties p ON p.id = m.property_id JOIN property_groups g ON g.id "
                   "= m.property_group_id"),
              QStringList{"Alder|Coast"});
    EXPECT_EQ(rows(db, "PRAGMA foreign_keys"), QStringList{"1"});
    EXPECT_TRUE(rows(db, "PRAGMA foreign_key_check").isEmpty());
    // The rebuilt tables still refuse what they refused before.
    auto refused = db.exec("DELETE FROM properties");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), QStringLiteral("property_archive_required"));
}

}  // namespace
}  // namespace corvel::data
