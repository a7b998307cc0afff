#include "corvel_data/tables/recurring_expense_tables.h"
#include "corvel_data/tables/schema_text.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/tables/rental_use_tables.h"
#include "corvel_data/tables/stage_a_allocation_tables.h"
#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

namespace recurring = recurring_expense_tables;

TEST_F(LinkedTablesTest, RecurringTablesHaveTheirColumnsChecksIndexesAndTriggers) {
    expectTables(
        db,
        {
            {"recurring_expense_templates",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, category_id TEXT NOT NULL, "
             "version INTEGER NOT NULL, fingerprint TEXT NOT NULL, cadence TEXT NOT NULL, "
             "cadence_interval INTEGER NOT NULL, schedule_semantics_version TEXT NOT NULL, "
             "timezone_id TEXT NOT NULL, start_date TEXT NOT NULL, end_date TEXT, next_due_date "
             "TEXT NOT NULL, amount_mode TEXT NOT NULL, amount_minor INTEGER, currency_code TEXT "
             "NOT NULL, treatment_suggestion TEXT NOT NULL, documentation_expectation TEXT NOT "
             "NULL, service_period_rule TEXT NOT NULL, target_kind TEXT NOT NULL, target_ref_id "
             "TEXT, target_snapshot_json TEXT NOT NULL, allocation_state TEXT NOT NULL, "
             "allocation_method TEXT, allocation_method_version TEXT, allocation_inputs_json "
             "TEXT, confirmation_mode TEXT NOT NULL, vendor_label TEXT, notes TEXT, created_at "
             "TEXT NOT NULL, updated_at TEXT NOT NULL, archived_at TEXT",
             "category_id>expense_categories.id ON DELETE RESTRICT; portfolio_id>portfolios.id ON "
             "DELETE RESTRICT",
             {"CHECK (length(portfolio_id) = 36 AND length(category_id) = 36)",
              "CHECK (version >= 1)",
              "CHECK (cadence IN ('monthly', 'quarterly', 'annual', 'custom'))",
              "CHECK (cadence_interval >= 1 AND cadence_interval <= 1200)",
              "CHECK (length(schedule_semantics_version) BETWEEN 1 AND 80)",
              "CHECK (length(timezone_id) BETWEEN 3 AND 64)",
              "CHECK (end_date IS NULL OR (date(end_date) = end_date AND end_date >= start_date))",
              "CHECK (next_due_date >= start_date)", "CHECK (amount_mode IN ('fixed', 'variable'))",
              "CHECK (service_period_rule IN ('none', 'dueMonth', 'previousMonth'))",
              "CHECK (confirmation_mode IN ('requireConfirmation', 'automatic'))",
              "CHECK (amount_mode = 'fixed' OR confirmation_mode = 'requireConfirmation')",
              "CHECK (vendor_label IS NULL OR length(trim(vendor_label)) BETWEEN 1 AND 160)",
              "CHECK (notes IS NULL OR length(trim(notes)) BETWEEN 1 AND 2000)"}},
            {"recurring_expense_occurrences",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, template_id TEXT NOT NULL, "
             "template_version INTEGER NOT NULL, template_fingerprint TEXT NOT NULL, due_date "
             "TEXT NOT NULL, schedule_semantics_version TEXT NOT NULL, timezone_id TEXT NOT NULL, "
             "category_id TEXT NOT NULL, amount_mode TEXT NOT NULL, amount_minor INTEGER, "
             "confirmed_amount_minor INTEGER, currency_code TEXT NOT NULL, treatment_suggestion "
             "TEXT NOT NULL, documentation_expectation TEXT NOT NULL, service_period_rule TEXT NOT "
             "NULL, service_start_date TEXT, service_end_date TEXT, target_kind TEXT NOT NULL, "
             "target_ref_id TEXT, target_snapshot_json TEXT NOT NULL, "
             "membership_property_ids_json TEXT NOT NULL, allocation_state TEXT NOT NULL, "
             "allocation_method TEXT, allocation_method_version TEXT, allocation_inputs_json "
             "TEXT, confirmation_mode TEXT NOT NULL, vendor_label TEXT, notes TEXT, status TEXT "
             "NOT NULL, idempotency_key TEXT NOT NULL, expense_id TEXT, stage_a_allocation_id "
             "TEXT, stage_b_result_id TEXT, review_reason_code TEXT, created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, confirmed_at TEXT, skipped_at TEXT, cancelled_at TEXT",
             "category_id>expense_categories.id ON DELETE RESTRICT; expense_id>expenses.id ON "
             "DELETE RESTRICT; portfolio_id>portfolios.id ON DELETE RESTRICT; "
             "stage_a_allocation_id>expense_property_allocations.id ON DELETE RESTRICT; "
             "stage_b_result_id>rental_use_allocation_results.id ON DELETE RESTRICT; "
             "template_id>recurring_expense_templates.id ON DELETE RESTRICT",
             {"CHECK (length(portfolio_id) = 36 AND length(template_id) = 36 AND "
              "length(category_id) = 36)",
              "CHECK (template_version >= 1)", "CHECK (date(due_date) = due_date)",
              "CHECK (length(schedule_semantics_version) BETWEEN 1 AND 80 AND "
              "length(timezone_id) BETWEEN 3 AND 64)",
              "CHECK (confirmed_amount_minor IS NULL OR confirmed_amount_minor > 0)",
              "CHECK (json_valid(membership_property_ids_json) AND "
              "json_type(membership_property_ids_json) = 'array')",
              "CHECK (amount_mode = 'fixed' OR confirmation_mode = 'requireConfirmation')",
              "CHECK (length(idempotency_key) BETWEEN 1 AND 128)",
              "CHECK (stage_a_allocation_id IS NULL OR expense_id IS NOT NULL)",
              "CHECK (stage_b_result_id IS NULL OR expense_id IS NOT NULL)"}},
            {"recurring_expense_occurrence_drafts",
             "occurrence_id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, version INTEGER NOT "
             "NULL, fingerprint TEXT NOT NULL, expense_date TEXT NOT NULL, category_id TEXT NOT "
             "NULL, amount_minor INTEGER, currency_code TEXT NOT NULL, treatment_suggestion TEXT "
             "NOT NULL, documentation_expectation TEXT NOT NULL, service_start_date TEXT, "
             "service_end_date TEXT, target_kind TEXT NOT NULL, target_ref_id TEXT, "
             "target_snapshot_json TEXT NOT NULL, membership_property_ids_json TEXT NOT NULL, "
             "allocation_state TEXT NOT NULL, allocation_method TEXT, allocation_method_version "
             "TEXT, allocation_inputs_json TEXT, vendor_label TEXT, notes TEXT, created_at TEXT "
             "NOT NULL, updated_at TEXT NOT NULL, finalized_at TEXT",
             "category_id>expense_categories.id ON DELETE RESTRICT; "
             "occurrence_id>recurring_expense_occurrences.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK (length(portfolio_id) = 36)", "CHECK (date(expense_date) = expense_date)",
              "CHECK (amount_minor IS NULL OR amount_minor > 0)",
              "CHECK (json_valid(target_snapshot_json) AND json_type(target_snapshot_json) = "
              "'array')",
              schema_text::nullableInstantCheck(QStringLiteral("finalized_at"))}},
        });
    expectIndexes(
        db, {
                "CREATE INDEX recurring_templates_due ON recurring_expense_templates(portfolio_id, "
                "archived_at, next_due_date)",
                "CREATE INDEX recurring_templates_category ON "
                "recurring_expense_templates(portfolio_id, category_id, archived_at)",
                "CREATE UNIQUE INDEX recurring_occurrences_template_due ON "
                "recurring_expense_occurrences(template_id, due_date)",
                "CREATE UNIQUE INDEX recurring_occurrences_idempotency ON "
                "recurring_expense_occurrences(template_id, idempotency_key)",
                "CREATE INDEX recurring_occurrences_status_due ON "
                "recurring_expense_occurrences(portfolio_id, status, due_date)",
                "CREATE UNIQUE INDEX recurring_occurrences_expense_link ON "
                "recurring_expense_occurrences(expense_id) WHERE expense_id IS NOT NULL",
                "CREATE INDEX recurring_occurrence_drafts_portfolio_date ON "
                "recurring_expense_occurrence_drafts(portfolio_id, expense_date, occurrence_id)",
            });
    expectTriggers(db, {
                           {"recurring_templates_validate_insert",
                            "BEFORE INSERT ON recurring_expense_templates",
                            {"recurring_category_invalid"}},
                           {"recurring_templates_reject_delete",
                            "BEFORE DELETE ON recurring_expense_templates",
                            {"recurring_template_archive_required"}},
                           {"recurring_occurrences_validate_insert",
                            "BEFORE INSERT ON recurring_expense_occurrences",
                            {"recurring_template_invalid"}},
                           {"recurring_occurrences_immutable_snapshot",
                            "BEFORE UPDATE ON recurring_expense_occurrences",
                            {"recurring_occurrence_history_immutable"}},
                           {"recurring_occurrences_validate_transition",
                            "BEFORE UPDATE ON recurring_expense_occurrences",
                            {"recurring_occurrence_transition_invalid"}},
                           {"recurring_occurrences_validate_confirmation",
                            "BEFORE UPDATE OF status ON recurring_expense_occurrences",
                            {"recurring_expense_link_invalid"}},
                           {"recurring_occurrences_validate_unskip",
                            "BEFORE UPDATE OF status ON recurring_expense_occurrences",
                            {"recurring_occurrence_unskip_invalid"}},
                           {"recurring_occurrences_validate_links",
                            "BEFORE UPDATE OF stage_a_allocation_id, stage_b_result_id ON "
                            "recurring_expense_occurrences",
                            {"recurring_stage_a_link_invalid", "recurring_stage_b_link_invalid"}},
                           {"recurring_occurrences_reject_delete",
                            "BEFORE DELETE ON recurring_expense_occurrences",
                            {"recurring_occurrence_history_immutable"}},
                           {"recurring_occurrence_drafts_validate_insert",
                            "BEFORE INSERT ON recurring_expense_occurrence_drafts",
                            {"recurring_draft_occurrence_invalid"}},
                           {"recurring_occurrence_drafts_immutable_identity",
                            "BEFORE UPDATE ON recurring_expense_occurrence_drafts",
                            {"recurring_draft_identity_immutable"}},
                           {"recurring_occurrence_drafts_validate_edit",
                            "BEFORE UPDATE ON recurring_expense_occurrence_drafts",
                            {"recurring_draft_edit_invalid"}},
                           {"recurring_occurrence_drafts_validate_finalize",
                            "BEFORE UPDATE ON recurring_expense_occurrence_drafts",
                            {"recurring_draft_finalize_invalid"}},
                           {"recurring_occurrence_drafts_finalized_immutable",
                            "BEFORE UPDATE ON recurring_expense_occurrence_drafts",
                            {"recurring_draft_finalized"}},
                           {"recurring_occurrence_drafts_reject_delete",
                            "BEFORE DELETE ON recurring_expense_occurrence_drafts",
                            {"recurring_draft_history_immutable"}},
                       });
    // The service-period step leaves exactly its own text, which verification compares.
    EXPECT_EQ(storedObjectSql(db, "trigger", "recurring_occurrences_validate_confirmation"),
              recurring::recurringConfirmationTriggerSql());
    EXPECT_TRUE(recurring::verifyRecurringServicePeriodMigration(db).has_value());
    EXPECT_TRUE(recurring::recurringConfirmationTriggerSql().contains(
        "e.service_end_date = date(d.service_end_date, '+1 day')"));
}

// A monthly template of A's electricity (5000 minor units), its January occurrence with a
// service month and the occurrence's draft.
class RecurringTables : public LinkedTablesTest {
protected:
    const QString templateId = rid(0x601);
    const QString occurrence = rid(0x611);
    const QString finalizedAt = QStringLiteral("2024-02-02T10:00:00.000Z");

    void SetUp() override {
        LinkedTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        run({templateRow(templateId, category), occurrenceRow(occurrence, templateId, category),
             draftRow(occurrence)});
    }

    QString templateRow(const QString& id, const QString& categoryId,
                        const char* amountMode = "fixed", const char* amount = "5000",
                        const char* confirmation = "requireConfirmation") const {
        return QStringLiteral(
                   "INSERT INTO recurring_expense_templates VALUES ('%1', '%2', '%3', 1, '%4', "
                   "'monthly', 1, 'sched/1', 'America/Chicago', '2024-01-01', NULL, '2024-02-01', "
                   "'%5', %6, 'USD', 'operating', 'expected', 'dueMonth', 'property', '%7', '[]', "
                   "'notRequired', NULL, NULL, NULL, '%8', 'Power Co', NULL, '%9', '%9', NULL)")
            .arg(id, portfolio, categoryId, hash('1'), QLatin1String(amountMode),
                 QLatin1String(amount), propertyA, QLatin1String(confirmation), at);
    }

    QString occurrenceRow(const QString& id, const QString& templateRef, const QString& categoryId,
                          const char* due = "2024-01-01") const {
        return QStringLiteral(
                   "INSERT INTO recurring_expense_occurrences VALUES ('%1', '%2', '%3', 1, '%4', "
                   "'%5', 'sched/1', 'America/Chicago', '%6', 'fixed', 5000, NULL, 'USD', "
                   "'operating', 'expected', 'dueMonth', '2024-01-01', '2024-01-31', 'property', "
                   "'%7', '[]', '[\"%7\"]', 'notRequired', NULL, NULL, NULL, "
                   "'requireConfirmation', 'Power Co', NULL, 'pendingConfirmation', 'occ-%1', "
                   "NULL, NULL, NULL, NULL, '%8', '%8', NULL, NULL, NULL)")
            .arg(id, portfolio, templateRef, hash('1'), QLatin1String(due), categoryId, propertyA,
                 at);
    }

    QString draftRow(const QString& occurrenceId) const {
        return QStringLiteral(
                   "INSERT INTO recurring_expense_occurrence_drafts VALUES ('%1', '%2', 1, '%3', "
                   "'2024-01-01', '%4', 5000, 'USD', 'operating', 'expected', '2024-01-01', "
                   "'2024-01-31', 'property', '%5', '[]', '[\"%5\"]', 'notRequired', NULL, NULL, "
                   "NULL, 'Power Co', NULL, '%6', '%6', NULL)")
            .arg(occurrenceId, portfolio, hash('d'), category, propertyA, at);
    }

    QString finalize() const {
        return QStringLiteral(
                   "UPDATE recurring_expense_occurrence_drafts SET finalized_at = '%1', updated_at "
                   "= '%1' WHERE occurrence_id = '%2'")
            .arg(finalizedAt, occurrence);
    }

    // The expense the confirmation creates; `serviceEnd` is its exclusive end.
    QString confirmingExpense(const QString& id, const char* serviceEnd = "2024-02-01") const {
        return QStringLiteral(
                   "INSERT INTO expenses VALUES ('%1', '%2', '%3', '2024-01-01', '2024-01-01', "
                   "'%4', 5000, 'USD', 'manual', 'recurring:%5', '%6', 'expected', 'operating', "
                   "'property', '%7', NULL, 'notRequired', 1, '%8', NULL)")
            .arg(id, portfolio, category, QLatin1String(serviceEnd), occurrence, hash('d'),
                 propertyA, at);
    }

    QString confirm(const QString& expenseId) const {
        return QStringLiteral(
                   "UPDATE recurring_expense_occurrences SET status = 'confirmed', expense_id = "
                   "'%1', confirmed_amount_minor = 5000, confirmed_at = '%2', updated_at = '%2' "
                   "WHERE id = '%3'")
            .arg(expenseId, finalizedAt, occurrence);
    }

    QString skip() const {
        return QStringLiteral(
                   "UPDATE recurring_expense_occurrences SET status = 'skipped', skipped_at = '%1' "
                   "WHERE id = '%2'")
            .arg(at, occurrence);
    }

    QString unskip() const {
        return QStringLiteral(
                   "UPDATE recurring_expense_occurrences SET status = 'pendingConfirmation', "
                   "skipped_at = NULL WHERE id = '%1'")
            .arg(occurrence);
    }

    QString editDraft(int version, char fingerprint, const char* more = "") const {
        return QStringLiteral(
                   "UPDATE recurring_expense_occurrence_drafts SET version = %1, fingerprint = "
                   "'%2'%3 WHERE occurrence_id = '%4'")
            .arg(QString::number(version), hash(fingerprint), QLatin1String(more), occurrence);
    }
};

TEST_F(RecurringTables, EachTriggerAbortsWithItsCode) {
    const QString other = rid(0xc2);
    const QString expense = rid(0x6e1);
    const QStringList confirmed{finalize(), confirmingExpense(expense), confirm(expense)};
    expectAborts(
        db,
        {
            {"recurring_category_invalid",
             {QStringLiteral("UPDATE expense_categories SET archived_at = '%1'").arg(at)},
             templateRow(rid(0x602), category)},
            {"recurring_template_archive_required",
             {},
             QStringLiteral("DELETE FROM recurring_expense_templates")},
            {"recurring_template_invalid",
             {QStringLiteral("INSERT INTO expense_categories VALUES ('%1', '%2', NULL, "
                             "'optional', NULL)")
                  .arg(other, portfolio)},
             occurrenceRow(rid(0x612), templateId, other, "2024-02-01")},
            {"recurring_occurrence_history_immutable",
             {},
             QStringLiteral("UPDATE recurring_expense_occurrences SET notes = 'changed'")},
            {"recurring_occurrence_history_immutable",
             {},
             QStringLiteral("DELETE FROM recurring_expense_occurrences")},
            {"recurring_occurrence_transition_invalid",
             {QStringLiteral("UPDATE recurring_expense_occurrences SET status = 'cancelled', "
                             "cancelled_at = '%1'")
                  .arg(at)},
             QStringLiteral("UPDATE recurring_expense_occurrences SET status = "
                            "'pendingConfirmation', cancelled_at = NULL")},
            {"recurring_occurrence_transition_invalid",
             {},
             QStringLiteral("UPDATE recurring_expense_occurrences SET stage_a_allocation_id = "
                            "'%1'")
                 .arg(rid(0x699))},
            {"recurring_expense_link_invalid",
             {finalize(), confirmingExpense(expense, "2024-01-31")},
             confirm(expense)},
            {"recurring_occurrence_unskip_invalid",
             {skip(),
              QStringLiteral("UPDATE recurring_expense_templates SET archived_at = '%1'").arg(at)},
             unskip()},
            {"recurring_stage_a_link_invalid", confirmed,
             QStringLiteral("UPDATE recurring_expense_occurrences SET stage_a_allocation_id = "
                            "'%1'")
                 .arg(rid(0x699))},
            {"recurring_stage_b_link_invalid", confirmed,
             QStringLiteral("UPDATE recurring_expense_occurrences SET stage_b_result_id = '%1'")
                 .arg(rid(0x699))},
            {"recurring_draft_occurrence_invalid", {}, draftRow(rid(0x698))},
            {"recurring_draft_identity_immutable",
             {},
             editDraft(2, 'e', ", currency_code = 'EUR'")},
            {"recurring_draft_edit_invalid", {}, editDraft(3, 'e', ", notes = 'x'")},
            {"recurring_draft_edit_invalid", {}, editDraft(2, 'd', ", notes = 'x'")},
            {"recurring_draft_finalize_invalid",
             {},
             QStringLiteral("UPDATE recurring_expense_occurrence_drafts SET finalized_at = '%1', "
                            "notes = 'late change'")
                 .arg(finalizedAt)},
            {"recurring_draft_finalized",
             {finalize()},
             QStringLiteral("UPDATE recurring_expense_occurrence_drafts SET updated_at = '%1'")
                 .arg(at)},
            {"recurring_draft_history_immutable",
             {},
             QStringLiteral("DELETE FROM recurring_expense_occurrence_drafts")},
        });
}

TEST_F(RecurringTables, ConfirmationTakesTheFinalDraftAndItsExclusiveServiceEnd) {
    const QString expense = rid(0x6e1);
    run({finalize(), confirmingExpense(expense)});
    EXPECT_EQ(outcome(confirm(expense)), "ok");
    // Confirmed is final; no draft edit once it is finalized.
    EXPECT_EQ(outcome(QStringLiteral("UPDATE recurring_expense_occurrences SET status = "
                                     "'cancelled', cancelled_at = '%1'")
                          .arg(at)),
              "recurring_occurrence_transition_invalid");
    // An occurrence without its final draft is not confirmed, not even with an expense that
    // confirmed another one.
    run({occurrenceRow(rid(0x613), templateId, category, "2024-02-01")});
    EXPECT_EQ(outcome(QStringLiteral("UPDATE recurring_expense_occurrences SET status = "
                                     "'confirmed', expense_id = '%1', confirmed_amount_minor = "
                                     "5000, confirmed_at = '%2' WHERE id = '%3'")
                          .arg(expense, finalizedAt, rid(0x613))),
              "recurring_expense_link_invalid");
}

TEST_F(RecurringTables, SkippedOccurrenceReturnsOnlyThroughTheUnskipRule) {
    run({skip()});
    EXPECT_EQ(outcome(editDraft(2, 'e', ", notes = 'skipped but edited'")), "ok");
    EXPECT_EQ(outcome(unskip()), "ok");
    // Without an unfinalized draft the unskip is refused.
    run({finalize(), skip()});
    EXPECT_EQ(outcome(unskip()), "recurring_occurrence_unskip_invalid");
}

TEST_F(RecurringTables, TemplateAndOccurrenceChecks) {
    const std::string checkFailed = "CHECK constraint failed";
    EXPECT_EQ(outcome(templateRow(rid(0x603), category, "variable", "NULL", "automatic"))
                  .rfind(checkFailed, 0),
              0u);
    EXPECT_EQ(outcome(templateRow(rid(0x604), category, "variable", "NULL")), "ok");
    EXPECT_EQ(outcome(templateRow(rid(0x605), category, "variable", "5000")).rfind(checkFailed, 0),
              0u);
    EXPECT_EQ(outcome(occurrenceRow(rid(0x614), templateId, category)),
              "UNIQUE constraint failed: recurring_expense_occurrences.template_id, "
              "recurring_expense_occurrences.due_date");
}

TEST(RecurringDraftFingerprint, HashesTheCompactJsonOfTheDraftInItsKeyOrder) {
    recurring::DraftFingerprintInput input;
    input.occurrenceId = QStringLiteral("o1");
    input.version = 2;
    input.expenseDate = QStringLiteral("2024-01-01");
    input.categoryId = QStringLiteral("c1");
    input.amountMinor = 5000;
    input.currencyCode = QStringLiteral("USD");
    input.treatmentSuggestion = QStringLiteral("operating");
    input.documentationExpectation = QStringLiteral("expected");
    input.targetKind = QStringLiteral("selectedProperties");
    input.targetSnapshotJson = QStringLiteral("[\"p2\", \"p1\"]");
    input.membershipPropertyIdsJson = QStringLiteral("[\"p1\",\"p2\"]");
    input.allocationState = QStringLiteral("required");
    input.allocationMethod = QStringLiteral(" equal ");
    input.allocationMethodVersion = QStringLiteral("  ");
    input.allocationInputsJson = QStringLiteral("{ \"b\": 1, \"a\": [true] }");
    input.vendorLabel = QStringLiteral("  Power Co ");
    const QByteArray expected =
        "{\"allocation_inputs\":{\"b\":1,\"a\":[true]},\"allocation_method\":\"equal\","
        "\"allocation_method_version\":null,\"allocation_state\":\"required\",\"amount_minor\":"
        "5000,\"category_id\":\"c1\",\"currency_code\":\"USD\",\"documentation_expectation\":"
        "\"expected\",\"expense_date\":\"2024-01-01\",\"membership_property_ids\":[\"p1\","
        "\"p2\"],\"notes\":null,\"occurrence_id\":\"o1\",\"service_end_date\":null,"
        "\"service_start_date\":null,\"target_kind\":\"selectedProperties\",\"target_ref_id\":"
        "null,\"target_snapshot\":[\"p2\",\"p1\"],\"treatment_suggestion\":\"operating\","
        "\"vendor_label\":\"Power Co\",\"version\":2}";
    EXPECT_EQ(recurring::draftFingerprint(input), base::Sha256::hexDigest(expected));
    input.allocationInputsJson = QStringLiteral("{broken");
    EXPECT_FALSE(recurring::draftFingerprint(input).has_value());
}

// A file at the first recurring step: the templates and occurrences of the declared shape with
// their indexes and triggers, holding a confirmed, a cancelled and a pending occurrence.
class RecurringUpgrade : public CoreSchemaTest {
protected:
    const QString portfolio = QString::fromLatin1(portfolioId);
    const QString category = rid(0xc1);
    const QString property = rid(0xa1);
    const QString templateId = rid(0x601);
    const QString expense = rid(0x6e1);
    const QString at = QStringLiteral("2024-01-01T00:00:00.000Z");

    void SetUp() override {
        CoreSchemaTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (const char* sql : parentStandIns) {
            ok(db.exec(sql));
        }
        // The allocation tables of the steps before, then the recurring tables of step 8.
        for (const QString& sql :
             {stage_a_allocation_tables::expensePropertyAllocationRows().createStatement(),
              rental_use_tables::rentalUseAllocationResultRows().createStatement(),
              recurring::recurringExpenseTemplateRows().createStatement(),
              recurring::recurringExpenseOccurrenceRows().createStatement()}) {
            ok(db.exec(sql.toUtf8()));
        }
        ASSERT_TRUE(recurring::createRecurringExpenseIndexes(db).has_value());
        ASSERT_TRUE(recurring::createRecurringExpenseTriggers(db).has_value());
        const QStringList rowsSql{
            QStringLiteral("INSERT INTO expense_categories VALUES ('%1', '%2', NULL, 'optional', "
                           "NULL)")
                .arg(category, portfolio),
            QStringLiteral("INSERT INTO expenses VALUES ('%1', '%2', '%3', '2024-01-01', NULL, "
                           "NULL, 5000, 'USD', 'manual', 'recurring:%4', NULL, 'notExpected', "
                           "'operating', 'property', '%5', NULL, 'notRequired', 1, '%6', NULL)")
                .arg(expense, portfolio, category, rid(0x611), property, at),
            QStringLiteral(
                "INSERT INTO recurring_expense_templates VALUES ('%1', '%2', '%3', 1, '%4', "
                "'monthly', 1, 'sched/1', 'America/Chicago', '2024-01-01', NULL, '2024-04-01', "
                "5000, 'USD', 'property', '%5', '[]', 'notRequired', NULL, NULL, NULL, "
                "'requireConfirmation', NULL, ' Old note ', '%6', '%6', NULL)")
                .arg(templateId, portfolio, category, hash('1'), property, at),
            occurrence(rid(0x611), "2024-01-01", "'confirmed'", QStringLiteral("'%1'").arg(expense),
                       QStringLiteral("'%1', NULL, NULL").arg(at)),
            occurrence(rid(0x612), "2024-02-01", "'cancelled'", QStringLiteral("NULL"),
                       QStringLiteral("NULL, NULL, '2024-02-03T00:00:00.000Z'")),
            occurrence(rid(0x613), "2024-03-01", "'pendingConfirmation'", QStringLiteral("NULL"),
                       QStringLiteral("NULL, NULL, NULL")),
        };
        for (const QString& sql : rowsSql) {
            ok(db.exec(sql.toUtf8()));
        }
    }

    QString occurrence(const QString& id, const char* due, const char* status,
                       const QString& expenseId, const QString& instants) const {
        return QStringLiteral(
                   "INSERT INTO recurring_expense_occurrences VALUES ('%1', '%2', '%3', 1, '%4', "
                   "'%5', 'sched/1', 'America/Chicago', '%6', 5000, 'USD', 'property', '%7', "
                   "'[]', '[\"%7\",\"%7\"]', 'notRequired', NULL, NULL, NULL, "
                   "'requireConfirmation', NULL, NULL, %8, 'occ-%5', %9, NULL, NULL, NULL, '%10', "
                   "'%10', %11)")
            .arg(id, portfolio, templateId, hash('1'), QLatin1String(due), category, property,
                 QLatin1String(status), expenseId, at, instants);
    }
};

TEST_F(RecurringUpgrade, MetadataDraftAndServicePeriodStepsKeepEveryOccurrence) {
    auto metadata = recurring::applyRecurringExpenseMetadataMigration(db);
    ASSERT_TRUE(metadata.has_value()) << describe(metadata.error());
    EXPECT_EQ(rows(db,
                   "SELECT id, amount_mode, confirmed_amount_minor, treatment_suggestion, "
                   "documentation_expectation, service_period_rule FROM "
                   "recurring_expense_occurrences ORDER BY id"),
              (QStringList{rid(0x611) + "|fixed|5000|unreviewed|notExpected|none",
                           rid(0x612) + "|fixed|NULL|unreviewed|optional|none",
                           rid(0x613) + "|fixed|NULL|unreviewed|optional|none"}));
    EXPECT_EQ(rows(db,
                   "SELECT amount_mode, documentation_expectation FROM "
                   "recurring_expense_templates"),
              QStringList{"fixed|optional"});
    EXPECT_TRUE(storedObjectSql(db, "table", "recurring_expense_occurrences")
                    .contains("CHECK (membership_property_ids_json <> '[]' OR status IN "
                              "('blockedReview', 'skipped', 'cancelled'))"));
    EXPECT_TRUE(storedObjectSql(db, "trigger", "recurring_occurrences_immutable_snapshot")
                    .contains("NEW.amount_mode IS NOT OLD.amount_mode"));

    auto drafts = recurring::applyRecurringOccurrenceDraftMigration(db);
    ASSERT_TRUE(drafts.has_value()) << describe(drafts.error());
    EXPECT_EQ(rows(db,
                   "SELECT occurrence_id, version, amount_minor, membership_property_ids_json, "
                   "finalized_at FROM recurring_expense_occurrence_drafts ORDER BY "
                   "occurrence_id"),
              (QStringList{rid(0x611) + "|1|5000|[\"" + property + "\"]|" + at,
                           rid(0x612) + "|1|5000|[\"" + property + "\"]|2024-02-03T00:00:00.000Z",
                           rid(0x613) + "|1|5000|[\"" + property + "\"]|NULL"}));
    recurring::DraftFingerprintInput pending;
    pending.occurrenceId = rid(0x613);
    pending.expenseDate = QStringLiteral("2024-03-01");
    pending.categoryId = category;
    pending.amountMinor = 5000;
    pending.currencyCode = QStringLiteral("USD");
    pending.treatmentSuggestion = QStringLiteral("unreviewed");
    pending.documentationExpectation = QStringLiteral("optional");
    pending.targetKind = QStringLiteral("property");
    pending.targetRefId = property;
    pending.targetSnapshotJson = QStringLiteral("[]");
    pending.membershipPropertyIdsJson = QStringLiteral("[\"%1\"]").arg(property);
    pending.allocationState = QStringLiteral("notRequired");
    EXPECT_EQ(rows(db, QStringLiteral("SELECT fingerprint FROM recurring_expense_occurrence_drafts "
                                      "WHERE occurrence_id = '%1'")
                           .arg(rid(0x613))
                           .toUtf8()),
              QStringList{recurring::draftFingerprint(pending).value_or(QString())});
    EXPECT_TRUE(storedObjectSql(db, "table", "recurring_expense_occurrences")
                    .contains("CHECK (json_valid(membership_property_ids_json) AND "
                              "json_type(membership_property_ids_json) = 'array')"));
    EXPECT_FALSE(storedObjectSql(db, "trigger", "recurring_occurrences_validate_unskip").isEmpty());
    EXPECT_FALSE(
        storedObjectSql(db, "trigger", "recurring_occurrence_drafts_validate_edit").isEmpty());

    auto servicePeriod = recurring::applyRecurringServicePeriodMigration(db);
    ASSERT_TRUE(servicePeriod.has_value()) << describe(servicePeriod.error());
    EXPECT_EQ(storedObjectSql(db, "trigger", "recurring_occurrences_validate_confirmation"),
              recurring::recurringConfirmationTriggerSql());
    // Saved rows are not rewritten.
    EXPECT_EQ(rows(db, "SELECT count(*) FROM recurring_expense_occurrences"), QStringList{"3"});
}

TEST_F(RecurringUpgrade, DraftStepRefusesAnUnknownMembershipCheck) {
    ASSERT_TRUE(recurring::applyRecurringExpenseMetadataMigration(db).has_value());
    QString altered = storedObjectSql(db, "table", "recurring_expense_occurrences");
    altered.replace(QStringLiteral("membership_property_ids_json <> '[]' OR"),
                    QStringLiteral("length(membership_property_ids_json) > 2 OR"));
    ok(db.exec("PRAGMA writable_schema = ON"));
    ok(
        db.run("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = "
               "'recurring_expense_occurrences'",
               altered));
    ok(db.exec("PRAGMA writable_schema = OFF"));
    sqlite::Connection reopened = open();
    auto result = recurring::applyRecurringOccurrenceDraftMigration(reopened);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(corruptCode(result.error()), "recurring_occurrence_membership_constraint_unknown");
}

}  // namespace
}  // namespace corvel::data::testing
