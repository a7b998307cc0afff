#include "corvel_data/tables/recurring_expense_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/recurring_expense_table_parts.h"
#include "corvel_data/tables/schema_text.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace corvel::data::recurring_expense_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

const QString treatmentValues = QStringLiteral(
    "('unreviewed', 'operating', 'financingPrincipal', 'financingInterest', 'capitalReview', "
    "'personalSharedUseReview')");

const QString targetKindCheck = QStringLiteral(
    "CHECK (target_kind IN ('property', 'propertyGroup', 'portfolio', 'selectedProperties'))");
const QString targetShapeCheck = QStringLiteral(
    "CHECK ((target_kind IN ('property', 'propertyGroup') AND target_ref_id IS NOT NULL AND "
    "target_snapshot_json = '[]') OR (target_kind = 'portfolio' AND target_ref_id IS NULL AND "
    "target_snapshot_json = '[]') OR (target_kind = 'selectedProperties' AND target_ref_id IS "
    "NULL AND target_snapshot_json <> '[]'))");
const QString allocationStateCheck = QStringLiteral(
    "CHECK (allocation_state IN ('notRequired', 'retainedShared', 'required', 'committed'))");
const QString allocationRuleCheck = QStringLiteral(
    "CHECK ((allocation_state = 'notRequired' AND allocation_method IS NULL AND "
    "allocation_method_version IS NULL AND allocation_inputs_json IS NULL) OR (allocation_state "
    "<> 'notRequired' AND allocation_method IS NOT NULL AND length(allocation_method) BETWEEN 1 "
    "AND 40 AND allocation_method_version IS NOT NULL AND length(allocation_method_version) "
    "BETWEEN 1 AND 40 AND allocation_inputs_json IS NOT NULL))");
const QString confirmationModeCheck =
    QStringLiteral("CHECK (confirmation_mode IN ('requireConfirmation', 'automatic'))");
const QString variableNeedsConfirmation =
    QStringLiteral("CHECK (amount_mode = 'fixed' OR confirmation_mode = 'requireConfirmation')");
const QString vendorCheck =
    QStringLiteral("CHECK (vendor_label IS NULL OR length(trim(vendor_label)) BETWEEN 1 AND 160)");
const QString notesCheck =
    QStringLiteral("CHECK (notes IS NULL OR length(trim(notes)) BETWEEN 1 AND 2000)");
const QString amountModeCheck = QStringLiteral("CHECK (amount_mode IN ('fixed', 'variable'))");
const QString amountModeRule = QStringLiteral(
    "CHECK ((amount_mode = 'fixed' AND amount_minor IS NOT NULL AND amount_minor > 0) OR "
    "(amount_mode = 'variable' AND amount_minor IS NULL))");
const QString documentationCheck =
    QStringLiteral("CHECK (documentation_expectation IN ('optional', 'expected', 'notExpected'))");
const QString servicePeriodRuleCheck =
    QStringLiteral("CHECK (service_period_rule IN ('none', 'dueMonth', 'previousMonth'))");
const QString createdUpdatedCheck =
    instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")});

const QString statusCheck = QStringLiteral(
    "CHECK (status IN ('pendingConfirmation', 'confirmed', 'skipped', 'cancelled', "
    "'blockedReview'))");

QString statusShapeCheck(bool withConfirmedAmount) {
    const QString amountSet =
        withConfirmedAmount
            ? QStringLiteral(
                  " AND confirmed_amount_minor IS NOT NULL AND confirmed_amount_minor > 0")
            : QString();
    const QString amountNull =
        withConfirmedAmount ? QStringLiteral(" AND confirmed_amount_minor IS NULL") : QString();
    return QStringLiteral(
               "CHECK ((status = 'confirmed' AND expense_id IS NOT NULL%1 AND confirmed_at IS NOT "
               "NULL AND (%3) AND skipped_at IS NULL AND cancelled_at IS NULL) OR (status = "
               "'skipped' AND expense_id IS NULL%2 AND confirmed_at IS NULL AND skipped_at IS NOT "
               "NULL AND (%4) AND cancelled_at IS NULL) OR (status = 'cancelled' AND expense_id IS "
               "NULL%2 AND confirmed_at IS NULL AND skipped_at IS NULL AND cancelled_at IS NOT "
               "NULL AND (%5)) OR (status IN ('pendingConfirmation', 'blockedReview') AND "
               "expense_id IS NULL%2 AND confirmed_at IS NULL AND skipped_at IS NULL AND "
               "cancelled_at IS NULL))")
        .arg(amountSet, amountNull, instantRule(QStringLiteral("confirmed_at")),
             instantRule(QStringLiteral("skipped_at")),
             instantRule(QStringLiteral("cancelled_at")));
}

const QString reviewReasonCheck = QStringLiteral(
    "CHECK ((status = 'blockedReview' AND review_reason_code IS NOT NULL AND "
    "length(review_reason_code) BETWEEN 1 AND 40) OR (status <> 'blockedReview' AND "
    "review_reason_code IS NULL))");

// Index column lists, shared by the declared statements and the step helper.
const IndexShape indexShapes[] = {
    {"recurring_templates_due", "recurring_expense_templates",
     "portfolio_id, archived_at, next_due_date", false, nullptr},
    {"recurring_templates_category", "recurring_expense_templates",
     "portfolio_id, category_id, archived_at", false, nullptr},
    {"recurring_occurrences_template_due", "recurring_expense_occurrences", "template_id, due_date",
     true, nullptr},
    {"recurring_occurrences_idempotency", "recurring_expense_occurrences",
     "template_id, idempotency_key", true, nullptr},
    {"recurring_occurrences_status_due", "recurring_expense_occurrences",
     "portfolio_id, status, due_date", false, nullptr},
    {"recurring_occurrences_expense_link", "recurring_expense_occurrences", "expense_id", true,
     "expense_id IS NOT NULL"},
};

QString literalTable(const QString& name, const QStringList& parts) {
    return QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + u')';
}

}  // namespace

namespace parts {

// The membership check of the metadata step; the draft step replaces it.
const QString metadataMembershipCheck = QStringLiteral(
    "CHECK (membership_property_ids_json <> '[]' OR status IN ('blockedReview', 'skipped', "
    "'cancelled'))");
const QString arrayMembershipCheck = QStringLiteral(
    "CHECK (json_valid(membership_property_ids_json) AND json_type(membership_property_ids_json) "
    "= 'array')");

QString templatesStatement() {
    return literalTable(
        QStringLiteral("recurring_expense_templates"),
        {
            QStringLiteral("id TEXT NOT NULL PRIMARY KEY"),
            QStringLiteral(
                "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT"),
            QStringLiteral("category_id TEXT NOT NULL REFERENCES expense_categories(id) ON "
                           "DELETE RESTRICT"),
            QStringLiteral("version INTEGER NOT NULL"),
            QStringLiteral("fingerprint TEXT NOT NULL"),
            QStringLiteral("cadence TEXT NOT NULL"),
            QStringLiteral("cadence_interval INTEGER NOT NULL"),
            QStringLiteral("schedule_semantics_version TEXT NOT NULL"),
            QStringLiteral("timezone_id TEXT NOT NULL"),
            QStringLiteral("start_date TEXT NOT NULL"),
            QStringLiteral("end_date TEXT NULL"),
            QStringLiteral("next_due_date TEXT NOT NULL"),
            QStringLiteral("amount_mode TEXT NOT NULL"),
            QStringLiteral("amount_minor INTEGER NULL"),
            QStringLiteral("currency_code TEXT NOT NULL"),
            QStringLiteral("treatment_suggestion TEXT NOT NULL"),
            QStringLiteral("documentation_expectation TEXT NOT NULL"),
            QStringLiteral("service_period_rule TEXT NOT NULL"),
            QStringLiteral("target_kind TEXT NOT NULL"),
            QStringLiteral("target_ref_id TEXT NULL"),
            QStringLiteral("target_snapshot_json TEXT NOT NULL"),
            QStringLiteral("allocation_state TEXT NOT NULL"),
            QStringLiteral("allocation_method TEXT NULL"),
            QStringLiteral("allocation_method_version TEXT NULL"),
            QStringLiteral("allocation_inputs_json TEXT NULL"),
            QStringLiteral("confirmation_mode TEXT NOT NULL"),
            QStringLiteral("vendor_label TEXT NULL"),
            QStringLiteral("notes TEXT NULL"),
            QStringLiteral("created_at TEXT NOT NULL"),
            QStringLiteral("updated_at TEXT NOT NULL"),
            QStringLiteral("archived_at TEXT NULL"),
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(category_id) = 36)"),
            QStringLiteral("CHECK (version >= 1)"),
            check(fingerprintRule(QStringLiteral("fingerprint"))),
            QStringLiteral("CHECK (cadence IN ('monthly', 'quarterly', 'annual', 'custom'))"),
            QStringLiteral("CHECK (cadence_interval >= 1 AND cadence_interval <= 1200)"),
            lengthCheck("schedule_semantics_version", 1, 80),
            lengthCheck("timezone_id", 3, 64),
            QStringLiteral(
                "CHECK (date(start_date) = start_date AND date(next_due_date) = next_due_date)"),
            QStringLiteral("CHECK (end_date IS NULL OR (date(end_date) = end_date AND end_date >= "
                           "start_date))"),
            QStringLiteral("CHECK (next_due_date >= start_date)"),
            amountModeCheck,
            amountModeRule,
            check(currencyRule(QStringLiteral("currency_code"))),
            QStringLiteral("CHECK (treatment_suggestion IN ") + treatmentValues + u')',
            documentationCheck,
            servicePeriodRuleCheck,
            targetKindCheck,
            targetShapeCheck,
            allocationStateCheck,
            allocationRuleCheck,
            confirmationModeCheck,
            variableNeedsConfirmation,
            vendorCheck,
            notesCheck,
            createdUpdatedCheck,
            check(nullableInstantRule(QStringLiteral("archived_at"))),
        });
}

QString occurrencesStatement(const QString& membershipCheck) {
    return literalTable(
        QStringLiteral("recurring_expense_occurrences"),
        {
            QStringLiteral("id TEXT NOT NULL PRIMARY KEY"),
            QStringLiteral(
                "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT"),
            QStringLiteral("template_id TEXT NOT NULL REFERENCES recurring_expense_templates(id) "
                           "ON DELETE RESTRICT"),
            QStringLiteral("template_version INTEGER NOT NULL"),
            QStringLiteral("template_fingerprint TEXT NOT NULL"),
            QStringLiteral("due_date TEXT NOT NULL"),
            QStringLiteral("schedule_semantics_version TEXT NOT NULL"),
            QStringLiteral("timezone_id TEXT NOT NULL"),
            QStringLiteral("category_id TEXT NOT NULL REFERENCES expense_categories(id) ON "
                           "DELETE RESTRICT"),
            QStringLiteral("amount_mode TEXT NOT NULL"),
            QStringLiteral("amount_minor INTEGER NULL"),
            QStringLiteral("confirmed_amount_minor INTEGER NULL"),
            QStringLiteral("currency_code TEXT NOT NULL"),
            QStringLiteral("treatment_suggestion TEXT NOT NULL"),
            QStringLiteral("documentation_expectation TEXT NOT NULL"),
            QStringLiteral("service_period_rule TEXT NOT NULL"),
            QStringLiteral("service_start_date TEXT NULL"),
            QStringLiteral("service_end_date TEXT NULL"),
            QStringLiteral("target_kind TEXT NOT NULL"),
            QStringLiteral("target_ref_id TEXT NULL"),
            QStringLiteral("target_snapshot_json TEXT NOT NULL"),
            QStringLiteral("membership_property_ids_json TEXT NOT NULL"),
            QStringLiteral("allocation_state TEXT NOT NULL"),
            QStringLiteral("allocation_method TEXT NULL"),
            QStringLiteral("allocation_method_version TEXT NULL"),
            QStringLiteral("allocation_inputs_json TEXT NULL"),
            QStringLiteral("confirmation_mode TEXT NOT NULL"),
            QStringLiteral("vendor_label TEXT NULL"),
            QStringLiteral("notes TEXT NULL"),
            QStringLiteral("status TEXT NOT NULL"),
            QStringLiteral("idempotency_key TEXT NOT NULL"),
            QStringLiteral("expense_id TEXT NULL REFERENCES expenses(id) ON DELETE RESTRICT"),
            QStringLiteral("stage_a_allocation_id TEXT NULL REFERENCES "
                           "expense_property_allocations(id) ON DELETE RESTRICT"),
            QStringLiteral("stage_b_result_id TEXT NULL REFERENCES "
                           "rental_use_allocation_results(id) ON DELETE RESTRICT"),
            QStringLiteral("review_reason_code TEXT NULL"),
            QStringLiteral("created_at TEXT NOT NULL"),
            QStringLiteral("updated_at TEXT NOT NULL"),
            QStringLiteral("confirmed_at TEXT NULL"),
            QStringLiteral("skipped_at TEXT NULL"),
            QStringLiteral("cancelled_at TEXT NULL"),
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(template_id) = 36 AND "
                           "length(category_id) = 36)"),
            QStringLiteral("CHECK (template_version >= 1)"),
            check(fingerprintRule(QStringLiteral("template_fingerprint"))),
            QStringLiteral("CHECK (date(due_date) = due_date)"),
            QStringLiteral("CHECK (length(schedule_semantics_version) BETWEEN 1 AND 80 AND "
                           "length(timezone_id) BETWEEN 3 AND 64)"),
            amountModeCheck,
            amountModeRule,
            QStringLiteral("CHECK (confirmed_amount_minor IS NULL OR confirmed_amount_minor > 0)"),
            check(currencyRule(QStringLiteral("currency_code"))),
            QStringLiteral("CHECK (treatment_suggestion IN ") + treatmentValues + u')',
            documentationCheck,
            servicePeriodRuleCheck,
            QStringLiteral(
                "CHECK ((service_period_rule = 'none' AND service_start_date IS NULL AND "
                "service_end_date IS NULL) OR (service_period_rule <> 'none' AND "
                "service_start_date IS NOT NULL AND service_end_date IS NOT NULL AND "
                "date(service_start_date) = service_start_date AND date(service_end_date) = "
                "service_end_date AND service_start_date <= service_end_date))"),
            targetKindCheck,
            targetShapeCheck,
            membershipCheck,
            allocationStateCheck,
            allocationRuleCheck,
            confirmationModeCheck,
            variableNeedsConfirmation,
            vendorCheck,
            notesCheck,
            statusCheck,
            lengthCheck("idempotency_key", 1, 128),
            statusShapeCheck(true),
            reviewReasonCheck,
            QStringLiteral("CHECK (stage_a_allocation_id IS NULL OR expense_id IS NOT NULL)"),
            QStringLiteral("CHECK (stage_b_result_id IS NULL OR expense_id IS NOT NULL)"),
            createdUpdatedCheck,
        });
}

}  // namespace parts

using namespace parts;

const TableDescriptor& recurringExpenseTemplateRows() {
    static const TableDescriptor table(
        QStringLiteral("recurring_expense_templates"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("category_id", "TEXT", references("expense_categories")),
            notNull("version", "INTEGER"),
            notNull("fingerprint", "TEXT"),
            notNull("cadence", "TEXT"),
            notNull("cadence_interval", "INTEGER"),
            notNull("schedule_semantics_version", "TEXT"),
            notNull("timezone_id", "TEXT"),
            notNull("start_date", "TEXT"),
            nullable("end_date", "TEXT"),
            notNull("next_due_date", "TEXT"),
            notNull("amount_minor", "INTEGER"),
            notNull("currency_code", "TEXT"),
            notNull("target_kind", "TEXT"),
            nullable("target_ref_id", "TEXT"),
            notNull("target_snapshot_json", "TEXT"),
            notNull("allocation_state", "TEXT"),
            nullable("allocation_method", "TEXT"),
            nullable("allocation_method_version", "TEXT"),
            nullable("allocation_inputs_json", "TEXT"),
            notNull("confirmation_mode", "TEXT"),
            nullable("vendor_label", "TEXT"),
            nullable("notes", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(category_id) = 36)"),
            QStringLiteral("CHECK (version >= 1)"),
            check(fingerprintRule(QStringLiteral("fingerprint"))),
            QStringLiteral("CHECK (cadence IN ('monthly', 'quarterly', 'annual', 'custom'))"),
            QStringLiteral("CHECK (cadence_interval >= 1 AND cadence_interval <= 1200)"),
            lengthCheck("schedule_semantics_version", 1, 80),
            lengthCheck("timezone_id", 3, 64),
            QStringLiteral(
                "CHECK (date(start_date) = start_date AND date(next_due_date) = next_due_date)"),
            QStringLiteral("CHECK (end_date IS NULL OR (date(end_date) = end_date AND end_date >= "
                           "start_date))"),
            QStringLiteral("CHECK (next_due_date >= start_date)"),
            QStringLiteral("CHECK (amount_minor > 0)"),
            check(currencyRule(QStringLiteral("currency_code"))),
            targetKindCheck,
            targetShapeCheck,
            allocationStateCheck,
            allocationRuleCheck,
            confirmationModeCheck,
            vendorCheck,
            notesCheck,
            createdUpdatedCheck,
            check(nullableInstantRule(QStringLiteral("archived_at"))),
        });
    return table;
}

const TableDescriptor& recurringExpenseOccurrenceRows() {
    static const TableDescriptor table(
        QStringLiteral("recurring_expense_occurrences"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("template_id", "TEXT", references("recurring_expense_templates")),
            notNull("template_version", "INTEGER"),
            notNull("template_fingerprint", "TEXT"),
            notNull("due_date", "TEXT"),
            notNull("schedule_semantics_version", "TEXT"),
            notNull("timezone_id", "TEXT"),
            notNull("category_id", "TEXT", references("expense_categories")),
            notNull("amount_minor", "INTEGER"),
            notNull("currency_code", "TEXT"),
            notNull("target_kind", "TEXT"),
            nullable("target_ref_id", "TEXT"),
            notNull("target_snapshot_json", "TEXT"),
            notNull("membership_property_ids_json", "TEXT"),
            notNull("allocation_state", "TEXT"),
            nullable("allocation_method", "TEXT"),
            nullable("allocation_method_version", "TEXT"),
            nullable("allocation_inputs_json", "TEXT"),
            notNull("confirmation_mode", "TEXT"),
            nullable("vendor_label", "TEXT"),
            nullable("notes", "TEXT"),
            notNull("status", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            nullable("expense_id", "TEXT", references("expenses")),
            nullable("stage_a_allocation_id", "TEXT", references("expense_property_allocations")),
            nullable("stage_b_result_id", "TEXT", references("rental_use_allocation_results")),
            nullable("review_reason_code", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("confirmed_at", "TEXT"),
            nullable("skipped_at", "TEXT"),
            nullable("cancelled_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(template_id) = 36 AND "
                           "length(category_id) = 36)"),
            QStringLiteral("CHECK (template_version >= 1)"),
            check(fingerprintRule(QStringLiteral("template_fingerprint"))),
            QStringLiteral("CHECK (date(due_date) = due_date)"),
            QStringLiteral("CHECK (length(schedule_semantics_version) BETWEEN 1 AND 80 AND "
                           "length(timezone_id) BETWEEN 3 AND 64)"),
            QStringLiteral("CHECK (amount_minor > 0)"),
            check(currencyRule(QStringLiteral("currency_code"))),
            targetKindCheck,
            targetShapeCheck,
            metadataMembershipCheck,
            allocationStateCheck,
            allocationRuleCheck,
            confirmationModeCheck,
            vendorCheck,
            notesCheck,
            statusCheck,
            lengthCheck("idempotency_key", 1, 128),
            statusShapeCheck(false),
            reviewReasonCheck,
            QStringLiteral("CHECK (stage_a_allocation_id IS NULL OR expense_id IS NOT NULL)"),
            QStringLiteral("CHECK (stage_b_result_id IS NULL OR expense_id IS NOT NULL)"),
            createdUpdatedCheck,
        });
    return table;
}

QStringList declaredIndexStatements() {
    return indexStatements(indexShapes, true);
}

QString templatesTableStatement() {
    return templatesStatement();
}

QString occurrencesTableStatement() {
    return occurrencesStatement(arrayMembershipCheck);
}

QString draftsTableStatement() {
    return literalTable(
        QStringLiteral("recurring_expense_occurrence_drafts"),
        {
            QStringLiteral("occurrence_id TEXT NOT NULL PRIMARY KEY REFERENCES "
                           "recurring_expense_occurrences(id) ON DELETE RESTRICT"),
            QStringLiteral(
                "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT"),
            QStringLiteral("version INTEGER NOT NULL"),
            QStringLiteral("fingerprint TEXT NOT NULL"),
            QStringLiteral("expense_date TEXT NOT NULL"),
            QStringLiteral("category_id TEXT NOT NULL REFERENCES expense_categories(id) ON "
                           "DELETE RESTRICT"),
            QStringLiteral("amount_minor INTEGER NULL"),
            QStringLiteral("currency_code TEXT NOT NULL"),
            QStringLiteral("treatment_suggestion TEXT NOT NULL"),
            QStringLiteral("documentation_expectation TEXT NOT NULL"),
            QStringLiteral("service_start_date TEXT NULL"),
            QStringLiteral("service_end_date TEXT NULL"),
            QStringLiteral("target_kind TEXT NOT NULL"),
            QStringLiteral("target_ref_id TEXT NULL"),
            QStringLiteral("target_snapshot_json TEXT NOT NULL"),
            QStringLiteral("membership_property_ids_json TEXT NOT NULL"),
            QStringLiteral("allocation_state TEXT NOT NULL"),
            QStringLiteral("allocation_method TEXT NULL"),
            QStringLiteral("allocation_method_version TEXT NULL"),
            QStringLiteral("allocation_inputs_json TEXT NULL"),
            QStringLiteral("vendor_label TEXT NULL"),
            QStringLiteral("notes TEXT NULL"),
            QStringLiteral("created_at TEXT NOT NULL"),
            QStringLiteral("updated_at TEXT NOT NULL"),
            QStringLiteral("finalized_at TEXT NULL"),
            shortIdCheck("occurrence_id"),
            lengthCheck("portfolio_id", 36),
            QStringLiteral("CHECK (version >= 1)"),
            check(fingerprintRule(QStringLiteral("fingerprint"))),
            QStringLiteral("CHECK (date(expense_date) = expense_date)"),
            QStringLiteral("CHECK (amount_minor IS NULL OR amount_minor > 0)"),
            check(currencyRule(QStringLiteral("currency_code"))),
            QStringLiteral("CHECK (treatment_suggestion IN ") + treatmentValues + u')',
            documentationCheck,
            QStringLiteral(
                "CHECK ((service_start_date IS NULL AND service_end_date IS NULL) OR "
                "(service_start_date IS NOT NULL AND service_end_date IS NOT NULL AND "
                "date(service_start_date) = service_start_date AND date(service_end_date) = "
                "service_end_date AND service_start_date <= service_end_date))"),
            targetKindCheck,
            targetShapeCheck,
            QStringLiteral("CHECK (json_valid(target_snapshot_json) AND "
                           "json_type(target_snapshot_json) = 'array')"),
            arrayMembershipCheck,
            allocationStateCheck,
            QStringLiteral(
                "CHECK ((allocation_state = 'notRequired' AND allocation_method IS NULL AND "
                "allocation_method_version IS NULL AND allocation_inputs_json IS NULL) OR "
                "(allocation_state <> 'notRequired' AND allocation_method IS NOT NULL AND "
                "length(allocation_method) BETWEEN 1 AND 40 AND allocation_method_version IS NOT "
                "NULL AND length(allocation_method_version) BETWEEN 1 AND 40 AND "
                "allocation_inputs_json IS NOT NULL AND json_valid(allocation_inputs_json) AND "
                "json_type(allocation_inputs_json) = 'object'))"),
            vendorCheck,
            notesCheck,
            createdUpdatedCheck,
            check(nullableInstantRule(QStringLiteral("finalized_at"))),
        });
}

StepResult createRecurringExpenseIndexes(sqlite::Connection& connection) {
    return execAll(connection, indexStatements(indexShapes, false));
}

StepResult createRecurringExpenseSchema(sqlite::Connection& connection) {
    QStringList statements{recurringExpenseTemplateRows().createStatement(),
                           recurringExpenseOccurrenceRows().createStatement()};
    statements << declaredIndexStatements();
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    if (auto done = applyRecurringExpenseMetadataMigration(connection, false); !done) {
        return done;
    }
    if (auto done = applyRecurringOccurrenceDraftMigration(connection, false); !done) {
        return done;
    }
    if (auto done = createRecurringExpenseTriggers(connection); !done) {
        return done;
    }
    if (auto done = createRecurringOccurrenceDraftTriggers(connection); !done) {
        return done;
    }
    return applyRecurringServicePeriodMigration(connection);
}

}  // namespace corvel::data::recurring_expense_tables
