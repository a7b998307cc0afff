#include "corvel_data/tables/shared_building_mortgage_tables.h"

#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

namespace mortgages = shared_building_mortgage_tables;

TEST_F(LinkedTablesTest, BuildingAndMortgageTablesHaveTheirColumnsChecksIndexesAndTriggers) {
    expectTables(
        db,
        {
            {"shared_building_versions",
             "portfolio_id TEXT NOT NULL PK1, group_id TEXT NOT NULL PK2, building_id TEXT NOT "
             "NULL, version INTEGER NOT NULL PK3, operation_id TEXT NOT NULL, payload_json TEXT "
             "NOT NULL",
             "group_id>property_groups.id ON DELETE RESTRICT; portfolio_id>portfolios.id ON "
             "DELETE RESTRICT",
             {"CHECK(version>0)", "operation_id TEXT NOT NULL UNIQUE"}},
            {"mortgage_obligations",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, property_id TEXT, "
             "building_group_id TEXT, currency_code TEXT NOT NULL, kind TEXT NOT NULL, "
             "display_name TEXT NOT NULL, version INTEGER NOT NULL, coverage_start TEXT, "
             "coverage_end TEXT, coverage_reviewed INTEGER NOT NULL, created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, archived_at TEXT",
             "building_group_id>property_groups.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT; property_id>properties.id ON DELETE "
             "RESTRICT",
             {"CREATE TABLE \"mortgage_obligations\" (",
              "CHECK(kind IN ('loan','propertyTax','propertyInsurance','mortgageInsurance'))",
              "CHECK(version>=1)", "CHECK(coverage_reviewed IN (0,1))",
              "CHECK(length(currency_code)=3 AND currency_code=upper(currency_code))",
              ", CHECK ((property_id IS NOT NULL AND building_group_id IS NULL) OR (property_id "
              "IS NULL AND building_group_id IS NOT NULL)))"}},
            {"mortgage_records",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, property_id TEXT, "
             "building_group_id TEXT, kind TEXT NOT NULL, revision INTEGER NOT NULL, state TEXT "
             "NOT NULL, currency_code TEXT NOT NULL, statement_date TEXT NOT NULL, payment_date "
             "TEXT, obligation_id TEXT, provider_id TEXT, provider_label TEXT NOT NULL, "
             "principal_minor INTEGER, interest_minor INTEGER, escrow_minor INTEGER, "
             "amount_evidence TEXT NOT NULL, reporting_year INTEGER, coverage_start TEXT, "
             "coverage_end TEXT, categories_json TEXT NOT NULL, source_attachment_id TEXT, "
             "source_revision_id TEXT, source_fingerprint TEXT, notes TEXT NOT NULL, created_at "
             "TEXT NOT NULL, updated_at TEXT NOT NULL",
             "building_group_id>property_groups.id ON DELETE RESTRICT; "
             "obligation_id>mortgage_obligations.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT; "
             "property_id>properties.id ON DELETE RESTRICT; "
             "provider_id>counterparty_directory_entries.id ON DELETE RESTRICT; "
             "source_attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "source_revision_id>attachment_revisions.id ON DELETE RESTRICT",
             {"CHECK(kind IN ('monthlyStatement','annualDocument'))", "CHECK(revision>=1)",
              "CHECK(state IN ('active','archived','deleted'))",
              "CHECK(amount_evidence IN ('appliedPayment','amountDue','yearToDate','estimate'))",
              "CHECK(length(notes)<=2000)"}},
            {"mortgage_record_revisions",
             "record_id TEXT NOT NULL PK1, revision INTEGER NOT NULL PK2, portfolio_id TEXT NOT "
             "NULL, state TEXT NOT NULL, input_json TEXT NOT NULL, created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT; record_id>mortgage_records.id ON "
             "DELETE RESTRICT",
             {"CHECK(revision>=1)"}},
            {"mortgage_confirmations",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, record_id TEXT NOT NULL, "
             "source_revision INTEGER NOT NULL, category_key TEXT NOT NULL, amount_json TEXT NOT "
             "NULL, confirmed_at TEXT NOT NULL, supersedes_json TEXT NOT NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT; "
             "record_id>mortgage_record_revisions.record_id ON DELETE RESTRICT; "
             "source_revision>mortgage_record_revisions.revision ON DELETE RESTRICT",
             {"UNIQUE(record_id,source_revision,category_key)"}},
            {"mortgage_operations",
             "portfolio_id TEXT NOT NULL PK1, request_id TEXT NOT NULL PK2, operation TEXT NOT "
             "NULL, fingerprint TEXT NOT NULL, result_json TEXT NOT NULL, committed_at TEXT NOT "
             "NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK(operation IN ('obligation','save','confirm','state'))",
              "CHECK(length(fingerprint)=64)"}},
            {"mortgage_property_preferences",
             "property_id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, "
             "include_principal_in_estimates INTEGER NOT NULL, source_record_id TEXT NOT NULL, "
             "source_revision INTEGER NOT NULL, updated_at TEXT NOT NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT; property_id>properties.id ON DELETE "
             "RESTRICT; source_record_id>mortgage_record_revisions.record_id ON DELETE RESTRICT; "
             "source_revision>mortgage_record_revisions.revision ON DELETE RESTRICT",
             {"CHECK(include_principal_in_estimates IN (0,1))", "CHECK(source_revision>=1)"}},
        });
    expectIndexes(db, {
                          "CREATE INDEX mortgage_records_property_date ON "
                          "mortgage_records(portfolio_id,property_id,state,statement_date,id)",
                          "CREATE INDEX mortgage_obligations_building ON "
                          "mortgage_obligations(portfolio_id,building_group_id)",
                          "CREATE INDEX mortgage_records_building ON "
                          "mortgage_records(portfolio_id,building_group_id)",
                      });
    const QStringList history{"mortgage_history_immutable"};
    const QStringList building{"mortgage_building_target_invalid"};
    expectTriggers(
        db,
        {
            {"shared_building_sequence",
             "BEFORE INSERT ON shared_building_versions",
             {"building_history_conflict"}},
            {"shared_building_update_forbidden",
             "BEFORE UPDATE ON shared_building_versions",
             {"building_history_immutable"}},
            {"shared_building_delete_forbidden",
             "BEFORE DELETE ON shared_building_versions",
             {"building_history_immutable"}},
            {"mortgage_records_identity_update",
             "BEFORE UPDATE ON mortgage_records",
             {"mortgage_source_identity_or_revision"}},
            {"mortgage_records_reject_delete",
             "BEFORE DELETE ON mortgage_records",
             {"mortgage_source_history_required"}},
            {"mortgage_obligations_identity_update",
             "BEFORE UPDATE ON mortgage_obligations",
             {"mortgage_obligation_identity_or_revision"}},
            {"mortgage_obligations_reject_delete",
             "BEFORE DELETE ON mortgage_obligations",
             {"mortgage_obligation_history_required"}},
            {"mortgage_record_revisions_reject_update",
             "BEFORE UPDATE ON mortgage_record_revisions", history},
            {"mortgage_record_revisions_reject_delete",
             "BEFORE DELETE ON mortgage_record_revisions", history},
            {"mortgage_confirmations_reject_update", "BEFORE UPDATE ON mortgage_confirmations",
             history},
            {"mortgage_confirmations_reject_delete", "BEFORE DELETE ON mortgage_confirmations",
             history},
            {"mortgage_operations_reject_update", "BEFORE UPDATE ON mortgage_operations", history},
            {"mortgage_operations_reject_delete", "BEFORE DELETE ON mortgage_operations", history},
            {"mortgage_obligations_building_insert", "BEFORE INSERT ON mortgage_obligations",
             building},
            {"mortgage_obligations_building_update", "BEFORE UPDATE ON mortgage_obligations",
             building},
            {"mortgage_records_building_insert", "BEFORE INSERT ON mortgage_records", building},
            {"mortgage_records_building_update", "BEFORE UPDATE ON mortgage_records", building},
        });
    EXPECT_TRUE(storedObjectSql(db, "trigger", "mortgage_obligations_identity_update")
                    .contains("(NEW.property_id IS NOT OLD.property_id OR NEW.building_group_id IS "
                              "NOT OLD.building_group_id)"));
}

// Rows of the mortgage tables on property A, and a building configuration of group G in USD.
struct MortgageRows {
    QString portfolio;
    QString property;
    QString group;
    QString at;

    QString obligation(const QString& id, const char* currency = "USD",
                       const QString& building = {}) const {
        return QStringLiteral(
                   "INSERT INTO mortgage_obligations (id, portfolio_id, property_id, "
                   "building_group_id, currency_code, kind, display_name, version, "
                   "coverage_start, coverage_end, coverage_reviewed, created_at, updated_at) "
                   "VALUES ('%1', '%2', %3, %4, '%5', 'loan', 'First Bank loan', 1, NULL, NULL, 0, "
                   "'%6', '%6')")
            .arg(id, portfolio,
                 building.isEmpty() ? QStringLiteral("'%1'").arg(property) : QStringLiteral("NULL"),
                 building.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(building),
                 QLatin1String(currency), at);
    }

    QString monthly(const QString& id, const QString& obligationId,
                    const QString& target = {}) const {
        return QStringLiteral(
                   "INSERT INTO mortgage_records (id, portfolio_id, property_id, kind, revision, "
                   "state, currency_code, statement_date, obligation_id, provider_label, "
                   "principal_minor, interest_minor, escrow_minor, amount_evidence, "
                   "categories_json, notes, created_at, updated_at) VALUES ('%1', '%2', %3, "
                   "'monthlyStatement', 1, 'active', 'USD', '2024-01-15', %4, 'First Bank', 300, "
                   "100, 50, 'appliedPayment', '[]', '', '%5', '%5')")
            .arg(id, portfolio, target.isEmpty() ? QStringLiteral("'%1'").arg(property) : target,
                 obligationId, at);
    }

    QString annual(const QString& id, const char* start, const char* end, int year) const {
        return QStringLiteral(
                   "INSERT INTO mortgage_records (id, portfolio_id, property_id, kind, revision, "
                   "state, currency_code, statement_date, provider_label, amount_evidence, "
                   "reporting_year, coverage_start, coverage_end, categories_json, notes, "
                   "created_at, updated_at) VALUES ('%1', '%2', '%3', 'annualDocument', 1, "
                   "'active', 'USD', '2024-01-31', 'First Bank', 'yearToDate', %4, '%5', '%6', "
                   "'[]', '', '%7', '%7')")
            .arg(id, portfolio, property, QString::number(year), QLatin1String(start),
                 QLatin1String(end), at);
    }

    QString revision(const QString& record, int number) const {
        return QStringLiteral(
                   "INSERT INTO mortgage_record_revisions VALUES ('%1', %2, '%3', 'active', '{}', "
                   "'%4', '%4')")
            .arg(record, QString::number(number), portfolio, at);
    }

    QString confirmation(const QString& id, const QString& record) const {
        return QStringLiteral(
                   "INSERT INTO mortgage_confirmations VALUES ('%1', '%2', '%3', 1, 'interest', "
                   "'{\"minor\":100}', '%4', '[]')")
            .arg(id, portfolio, record, at);
    }

    QString operation(const QString& request) const {
        return QStringLiteral(
                   "INSERT INTO mortgage_operations VALUES ('%1', '%2', 'save', '%3', '{}', '%4')")
            .arg(portfolio, request, hash('c'), at);
    }

    QString buildingVersion(const QString& building, const QString& operationId,
                            const QString& groupId, int version = 1) const {
        return QStringLiteral(
                   "INSERT INTO shared_building_versions VALUES ('%1', '%2', '%3', %4, '%5', "
                   "'{\"schema_version\":1,\"portfolio_id\":\"%1\",\"group_id\":\"%2\","
                   "\"building_id\":\"%3\",\"version\":%4,\"operation_id\":\"%5\","
                   "\"currency\":\"USD\"}')")
            .arg(portfolio, groupId, building, QString::number(version), operationId);
    }
};

class BuildingMortgageTables : public LinkedTablesTest {
protected:
    MortgageRows m{portfolio, propertyA, group, at};
    const QString obligation = rid(0x801);
    const QString record = rid(0x811);
    const QString building = rid(0x821);
};

TEST_F(BuildingMortgageTables, EachTriggerAbortsWithItsCode) {
    const QString secondGroup = rid(0xb9);
    const QStringList recordRows{m.obligation(obligation),
                                 m.monthly(record, QStringLiteral("'%1'").arg(obligation)),
                                 m.revision(record, 1)};
    expectAborts(
        db,
        {
            {"building_history_conflict", {}, m.buildingVersion(building, rid(0x822), group, 2)},
            {"building_history_conflict",
             {m.buildingVersion(building, rid(0x822), group),
              QStringLiteral("INSERT INTO property_groups VALUES ('%1', '%2', NULL)")
                  .arg(secondGroup, portfolio)},
             m.buildingVersion(building, rid(0x823), secondGroup)},
            {"building_history_immutable",
             {m.buildingVersion(building, rid(0x822), group)},
             QStringLiteral("UPDATE shared_building_versions SET building_id = building_id")},
            {"building_history_immutable",
             {m.buildingVersion(building, rid(0x822), group)},
             QStringLiteral("DELETE FROM shared_building_versions")},
            {"mortgage_source_identity_or_revision", recordRows,
             QStringLiteral("UPDATE mortgage_records SET notes = 'checked'")},
            {"mortgage_source_identity_or_revision",
             recordRows + QStringList{QStringLiteral(
                              "UPDATE mortgage_records SET state = 'deleted', revision = 2")},
             QStringLiteral("UPDATE mortgage_records SET notes = 'again', revision = 3")},
            {"mortgage_source_history_required", recordRows,
             QStringLiteral("DELETE FROM mortgage_records")},
            {"mortgage_obligation_identity_or_revision",
             {m.obligation(obligation)},
             QStringLiteral("UPDATE mortgage_obligations SET currency_code = 'EUR', version = 2")},
            {"mortgage_obligation_identity_or_revision",
             {m.obligation(obligation)},
             QStringLiteral("UPDATE mortgage_obligations SET property_id = '%1', version = 2")
                 .arg(propertyB)},
            {"mortgage_obligation_history_required",
             {m.obligation(obligation)},
             QStringLiteral("DELETE FROM mortgage_obligations")},
            {"mortgage_history_immutable", recordRows,
             QStringLiteral("UPDATE mortgage_record_revisions SET input_json = '{\"a\":1}'")},
            {"mortgage_history_immutable", recordRows,
             QStringLiteral("DELETE FROM mortgage_record_revisions")},
            {"mortgage_history_immutable",
             recordRows + QStringList{m.confirmation(rid(0x831), record)},
             QStringLiteral("UPDATE mortgage_confirmations SET supersedes_json = '[1]'")},
            {"mortgage_history_immutable",
             recordRows + QStringList{m.confirmation(rid(0x831), record)},
             QStringLiteral("DELETE FROM mortgage_confirmations")},
            {"mortgage_history_immutable",
             {m.operation(rid(0x841))},
             QStringLiteral("UPDATE mortgage_operations SET result_json = '[]'")},
            {"mortgage_history_immutable",
             {m.operation(rid(0x841))},
             QStringLiteral("DELETE FROM mortgage_operations")},
            {"mortgage_building_target_invalid",
             {m.buildingVersion(building, rid(0x822), group)},
             m.obligation(obligation, "CAD", group)},
            {"mortgage_building_target_invalid",
             {m.obligation(obligation)},
             QStringLiteral("UPDATE mortgage_obligations SET property_id = NULL, "
                            "building_group_id = '%1', version = 2")
                 .arg(group)},
            {"mortgage_building_target_invalid",
             {},
             QStringLiteral(
                 "INSERT INTO mortgage_records (id, portfolio_id, building_group_id, kind, "
                 "revision, state, currency_code, statement_date, provider_label, "
                 "amount_evidence, reporting_year, coverage_start, coverage_end, "
                 "categories_json, notes, created_at, updated_at) VALUES ('%1', '%2', '%3', "
                 "'annualDocument', 1, 'active', 'USD', '2024-01-31', 'First Bank', 'yearToDate', "
                 "2023, '2023-01-01', '2023-12-31', '[]', '', '%4', '%4')")
                 .arg(record, portfolio, group, at)},
        });
}

TEST_F(BuildingMortgageTables, RecordChecksFollowTheKindAndTheTarget) {
    const auto checkFailed = [this](const QString& sql) {
        return outcome(sql).rfind("CHECK constraint failed", 0) == 0;
    };
    run({m.obligation(obligation), m.buildingVersion(building, rid(0x822), group)});
    EXPECT_TRUE(checkFailed(m.monthly(record, QStringLiteral("NULL"))));
    EXPECT_TRUE(checkFailed(m.annual(record, "2022-12-01", "2023-11-30", 2024)));
    EXPECT_TRUE(checkFailed(m.annual(record, "2025-01-01", "2025-12-31", 2024)));
    EXPECT_EQ(outcome(m.annual(record, "2023-12-01", "2024-11-30", 2024)), "ok");
    // Both targets, and neither.
    EXPECT_TRUE(checkFailed(m.obligation(rid(0x802), "USD", group)
                                .replace(QStringLiteral("NULL, '%1'").arg(group),
                                         QStringLiteral("'%1', '%2'").arg(propertyA, group))));
    EXPECT_TRUE(checkFailed(
        m.obligation(rid(0x803), "USD", group)
            .replace(QStringLiteral("NULL, '%1'").arg(group), QStringLiteral("NULL, NULL"))));
    // One confirmation per category of a record revision; preferences name a real revision.
    run({m.revision(record, 1), m.confirmation(rid(0x831), record)});
    EXPECT_EQ(outcome(m.confirmation(rid(0x832), record)).rfind("UNIQUE constraint failed", 0), 0u);
    EXPECT_EQ(
        outcome(QStringLiteral("INSERT INTO mortgage_property_preferences VALUES ('%1', '%2', "
                               "1, '%3', 2, '%4')")
                    .arg(propertyA, portfolio, record, at)),
        "FOREIGN KEY constraint failed");
    EXPECT_EQ(
        outcome(QStringLiteral("INSERT INTO mortgage_property_preferences VALUES ('%1', '%2', "
                               "1, '%3', 1, '%4')")
                    .arg(propertyA, portfolio, record, at)),
        "ok");
}

TEST_F(BuildingMortgageTables, ABuildingTargetNeedsAConfigurationInItsCurrency) {
    run({m.buildingVersion(building, rid(0x822), group)});
    EXPECT_EQ(outcome(m.obligation(obligation, "USD", group)), "ok");
    EXPECT_EQ(outcome(m.buildingVersion(building, rid(0x824), group, 2)), "ok");
}

// A file at the mortgage planning step, before the shared-building step, holding mortgage
// evidence on property A and a reimbursement trigger that reads the records.
class SharedBuildingStep : public LinkedTablesTest {
protected:
    sqlite::Connection older = open(QStringLiteral("older.sqlite3"));
    MortgageRows m{portfolio, propertyA, group, at};
    const QString obligation = rid(0x801);
    const QString record = rid(0x811);

    void SetUp() override {
        LinkedTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        createCoreSchema(older);
        if (HasFatalFailure()) {
            return;
        }
        ok(
            older.run("INSERT INTO portfolios (id, display_name, is_active, created_at, "
                      "updated_at) VALUES (?, 'My Portfolio', 1, ?, ?)",
                      portfolioId, createdAt, createdAt));
        for (const char* sql : parentStandIns) {
            ok(older.exec(sql));
        }
        const QString now = QStringLiteral("2025-01-01T00:00:00.000Z");
        for (auto create : {&attachment_tables::createAttachmentSchema,
                            &document_extraction_tables::createDocumentExtractionSchema,
                            &stage_a_allocation_tables::createStageAAllocationSchema}) {
            auto done = create(older);
            ASSERT_TRUE(done.has_value()) << describe(done.error());
        }
        ASSERT_TRUE(rental_use_tables::createRentalUseSchema(older, now).has_value());
        for (auto create :
             {&recurring_expense_tables::createRecurringExpenseSchema,
              &counterparty_tax_tables::createCounterpartyTaxSchema,
              &mortgages::applyMortgageMigration, &mortgages::applyMortgagePlanningMigration,
              &annual_report_reimbursement_tables::applyReimbursementMigration}) {
            auto done = create(older);
            ASSERT_TRUE(done.has_value()) << describe(done.error());
        }
        for (const QString& sql : parentRows()) {
            ok(older.exec(sql.toUtf8()));
        }
        for (const QString& sql :
             {// the shape of the mortgage step: no building column yet
              QString(m.obligation(obligation))
                  .replace(QStringLiteral("property_id, building_group_id,"),
                           QStringLiteral("property_id,"))
                  .replace(QStringLiteral("'%1', NULL, 'USD'").arg(propertyA),
                           QStringLiteral("'%1', 'USD'").arg(propertyA)),
              m.monthly(record, QStringLiteral("'%1'").arg(obligation)), m.revision(record, 1),
              m.confirmation(rid(0x831), record), m.operation(rid(0x841)),
              QStringLiteral("INSERT INTO mortgage_property_preferences VALUES ('%1', '%2', 1, "
                             "'%3', 1, '%4')")
                  .arg(propertyA, portfolio, record, at)}) {
            ok(older.exec(sql.toUtf8()));
        }
    }
};

TEST_F(SharedBuildingStep, RebuildsTheMortgageTablesKeepingRowsIndexesAndTriggers) {
    EXPECT_FALSE(storedObjectSql(older, "table", "mortgage_obligations").contains("building"));
    // The ladder runs this step with foreign-key enforcement off.
    ok(older.setForeignKeys(false));
    auto done = mortgages::applySharedBuildingMigration(older);
    ok(older.setForeignKeys(true));
    ASSERT_TRUE(done.has_value()) << describe(done.error());

    EXPECT_EQ(rows(older,
                   "SELECT id, property_id, building_group_id, version FROM "
                   "mortgage_obligations"),
              QStringList{obligation + u'|' + propertyA + "|NULL|1"});
    EXPECT_EQ(rows(older,
                   "SELECT id, property_id, building_group_id, interest_minor FROM "
                   "mortgage_records"),
              QStringList{record + u'|' + propertyA + "|NULL|100"});
    EXPECT_EQ(rows(older, "SELECT count(*) FROM mortgage_property_preferences"), QStringList{"1"});
    EXPECT_EQ(storedObjectSql(older, "index", "mortgage_records_property_date"),
              "CREATE INDEX mortgage_records_property_date ON "
              "mortgage_records(portfolio_id,property_id,state,statement_date,id)");
    EXPECT_TRUE(rows(older, "PRAGMA foreign_key_check").isEmpty());
    // The triggers that name the rebuilt tables are back, the target guard widened.
    EXPECT_EQ(outcomeOf(older, QStringLiteral("UPDATE mortgage_records SET notes = 'x'")),
              "mortgage_source_identity_or_revision");
    ok(older.exec(m.buildingVersion(rid(0x821), rid(0x822), group).toUtf8()));
    EXPECT_EQ(outcomeOf(older, QStringLiteral("UPDATE mortgage_obligations SET property_id = NULL, "
                                              "building_group_id = '%1', version = 2")
                                   .arg(group)),
              "mortgage_obligation_identity_or_revision");
    EXPECT_EQ(outcomeOf(older, QStringLiteral("UPDATE mortgage_obligations SET display_name = "
                                              "'Loan', version = 2")),
              "ok");
    EXPECT_FALSE(storedObjectSql(older, "trigger", "reimbursement_claim_source_insert").isEmpty());
    EXPECT_FALSE(storedObjectSql(older, "trigger", "mortgage_records_building_update").isEmpty());
    // The rest of the step: the building tables and the rewritten allocation triggers.
    EXPECT_FALSE(storedObjectSql(older, "table", "expense_building_allocation_basis").isEmpty());
    EXPECT_FALSE(storedObjectSql(older, "table", "building_rental_use_proofs").isEmpty());
    EXPECT_TRUE(storedObjectSql(older, "trigger", "expenses_validate_committed_allocation")
                    .contains("expense_building_allocation_basis"));
}

TEST_F(LinkedTablesTest, BuildingStepRefusesAMortgageTableOfAnUnknownShape) {
    sqlite::Connection other = open(QStringLiteral("other.sqlite3"));
    ok(
        other.exec("CREATE TABLE mortgage_obligations (id TEXT NOT NULL PRIMARY KEY, property_id "
                   "TEXT NOT NULL REFERENCES properties (id))"));
    ok(
        other.exec("CREATE TABLE mortgage_records (id TEXT NOT NULL PRIMARY KEY, property_id TEXT "
                   "NOT NULL REFERENCES properties (id))"));
    auto result = mortgages::extendMortgageBuildingTargets(other);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(corruptCode(result.error()), "building_mortgage_source_schema");
}

}  // namespace
}  // namespace corvel::data::testing
