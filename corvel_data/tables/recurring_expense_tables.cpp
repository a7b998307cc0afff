#include "corvel_data/tables/recurring_expense_tables.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/sqlite/connection.h"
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

// The membership check of the metadata step; the draft step replaces it.
const QString metadataMembershipCheck = QStringLiteral(
    "CHECK (membership_property_ids_json <> '[]' OR status IN ('blockedReview', 'skipped', "
    "'cancelled'))");
const QString arrayMembershipCheck = QStringLiteral(
    "CHECK (json_valid(membership_property_ids_json) AND json_type(membership_property_ids_json) "
    "= 'array')");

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

const QStringList indexNames{
    QStringLiteral("recurring_templates_due"),
    QStringLiteral("recurring_templates_category"),
    QStringLiteral("recurring_occurrences_template_due"),
    QStringLiteral("recurring_occurrences_idempotency"),
    QStringLiteral("recurring_occurrences_status_due"),
    QStringLiteral("recurring_occurrences_expense_link"),
};

const QStringList triggerNames{
    QStringLiteral("recurring_templates_validate_insert"),
    QStringLiteral("recurring_templates_reject_delete"),
    QStringLiteral("recurring_occurrences_validate_insert"),
    QStringLiteral("recurring_occurrences_immutable_snapshot"),
    QStringLiteral("recurring_occurrences_validate_transition"),
    QStringLiteral("recurring_occurrences_validate_confirmation"),
    QStringLiteral("recurring_occurrences_validate_links"),
    QStringLiteral("recurring_occurrences_reject_delete"),
    QStringLiteral("recurring_occurrences_validate_unskip"),
};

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

// The shape the stored occurrences table has, which decides the trigger texts.
struct RecurringShape {
    bool metadata = false;
    bool drafts = false;
};

std::expected<RecurringShape, PersistenceError> storedShape(sqlite::Connection& connection) {
    auto metadata = hasColumn(connection, QStringLiteral("recurring_expense_occurrences"),
                              QStringLiteral("amount_mode"));
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    auto drafts = objectExists(connection, QStringLiteral("table"),
                               QStringLiteral("recurring_expense_occurrence_drafts"));
    if (!drafts) {
        return std::unexpected(drafts.error());
    }
    return RecurringShape{*metadata, *drafts};
}

const char templatesValidateInsert[] = R"sql(CREATE TRIGGER recurring_templates_validate_insert
BEFORE INSERT ON recurring_expense_templates
BEGIN
  SELECT RAISE(ABORT, 'recurring_category_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM expense_categories c WHERE c.id = NEW.category_id AND c.portfolio_id = NEW.portfolio_id AND c.archived_at IS NULL);
END)sql";

const char templatesRejectDelete[] = R"sql(CREATE TRIGGER recurring_templates_reject_delete
BEFORE DELETE ON recurring_expense_templates
BEGIN
  SELECT RAISE(ABORT, 'recurring_template_archive_required');
END)sql";

const char occurrencesValidateInsert[] = R"sql(CREATE TRIGGER recurring_occurrences_validate_insert
BEFORE INSERT ON recurring_expense_occurrences
BEGIN
  SELECT RAISE(ABORT, 'recurring_template_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM recurring_expense_templates t WHERE t.id = NEW.template_id AND t.portfolio_id = NEW.portfolio_id AND t.category_id = NEW.category_id);
END)sql";

QString immutableSnapshotTrigger(bool metadata) {
    QStringList columns{"id",
                        "portfolio_id",
                        "template_id",
                        "template_version",
                        "template_fingerprint",
                        "due_date",
                        "schedule_semantics_version",
                        "timezone_id",
                        "category_id",
                        "amount_minor",
                        "currency_code"};
    if (metadata) {
        columns << "amount_mode"
                << "treatment_suggestion"
                << "documentation_expectation"
                << "service_period_rule"
                << "service_start_date"
                << "service_end_date";
    }
    columns << "target_kind"
            << "target_ref_id"
            << "target_snapshot_json"
            << "membership_property_ids_json"
            << "allocation_state"
            << "allocation_method"
            << "allocation_method_version"
            << "allocation_inputs_json"
            << "confirmation_mode"
            << "vendor_label"
            << "notes"
            << "idempotency_key"
            << "created_at";
    QStringList changes;
    for (const QString& column : columns) {
        changes << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(column);
    }
    return QStringLiteral(
               "CREATE TRIGGER recurring_occurrences_immutable_snapshot\nBEFORE UPDATE ON "
               "recurring_expense_occurrences\nWHEN %1\nBEGIN\n  SELECT RAISE(ABORT, "
               "'recurring_occurrence_history_immutable');\nEND")
        .arg(changes.join(QStringLiteral(" OR ")));
}

QString transitionTrigger(const RecurringShape& shape) {
    const QString amount =
        shape.metadata
            ? QStringLiteral(" OR NEW.confirmed_amount_minor IS NOT OLD.confirmed_amount_minor")
            : QString();
    const QString outcomeChanges =
        QStringLiteral(
            "NEW.expense_id IS NOT OLD.expense_id%1 OR NEW.confirmed_at IS NOT OLD.confirmed_at OR "
            "NEW.skipped_at IS NOT OLD.skipped_at OR NEW.cancelled_at IS NOT OLD.cancelled_at OR "
            "NEW.review_reason_code IS NOT OLD.review_reason_code")
            .arg(amount);
    QStringList conditions;
    conditions << QStringLiteral(
        "(OLD.status = 'pendingConfirmation' AND NEW.status NOT IN ('pendingConfirmation', "
        "'confirmed', 'skipped', 'cancelled'))");
    if (shape.drafts) {
        conditions << QStringLiteral(
                          "(OLD.status = 'blockedReview' AND NEW.status NOT IN ('blockedReview', "
                          "'confirmed', 'skipped', 'cancelled'))")
                   << QStringLiteral(
                          "(OLD.status IN ('confirmed', 'cancelled') AND (NEW.status IS NOT "
                          "OLD.status OR %1))")
                          .arg(outcomeChanges)
                   << QStringLiteral(
                          "(OLD.status = 'skipped' AND (NEW.status NOT IN ('skipped', "
                          "'pendingConfirmation') OR (NEW.status = 'skipped' AND (%1))))")
                          .arg(outcomeChanges);
    } else {
        conditions << QStringLiteral(
                          "(OLD.status = 'blockedReview' AND NEW.status NOT IN ('blockedReview', "
                          "'skipped', 'cancelled'))")
                   << QStringLiteral(
                          "(OLD.status IN ('confirmed', 'skipped', 'cancelled') AND "
                          "(NEW.status IS NOT OLD.status OR %1))")
                          .arg(outcomeChanges);
    }
    conditions << QStringLiteral(
        "(OLD.status <> 'confirmed' AND (NEW.stage_a_allocation_id IS NOT "
        "OLD.stage_a_allocation_id OR NEW.stage_b_result_id IS NOT OLD.stage_b_result_id))");
    return QStringLiteral(
               "CREATE TRIGGER recurring_occurrences_validate_transition\nBEFORE UPDATE ON "
               "recurring_expense_occurrences\nWHEN %1\nBEGIN\n  SELECT RAISE(ABORT, "
               "'recurring_occurrence_transition_invalid');\nEND")
        .arg(conditions.join(QStringLiteral("\n  OR ")));
}

// The confirmation check against the occurrence itself, before drafts existed.
QString snapshotConfirmationTrigger(bool metadata) {
    const QString metadataTerms =
        metadata ? QStringLiteral(
                       " AND e.original_amount_minor = NEW.confirmed_amount_minor AND "
                       "e.service_start_date IS NEW.service_start_date AND e.service_end_date IS "
                       "NEW.service_end_date AND e.receipt_expectation = "
                       "NEW.documentation_expectation AND e.treatment_kind = "
                       "NEW.treatment_suggestion")
                 : QStringLiteral(" AND e.original_amount_minor = NEW.amount_minor");
    return QStringLiteral(
               "CREATE TRIGGER recurring_occurrences_validate_confirmation\nBEFORE UPDATE OF "
               "status ON recurring_expense_occurrences\nWHEN NEW.status = 'confirmed'\nBEGIN\n  "
               "SELECT RAISE(ABORT, 'recurring_expense_link_invalid')\n  WHERE NOT EXISTS "
               "(SELECT 1 FROM expenses e WHERE e.id = NEW.expense_id AND e.portfolio_id = "
               "NEW.portfolio_id AND e.category_id = NEW.category_id AND e.expense_date = "
               "NEW.due_date%1 AND e.original_currency_code = NEW.currency_code AND "
               "e.source_kind = 'manual' AND e.source_key = 'recurring:' || NEW.id AND "
               "e.target_kind = NEW.target_kind AND e.target_ref_id IS NEW.target_ref_id AND "
               "e.archived_at IS NULL);\nEND")
        .arg(metadataTerms);
}

// The confirmation check against the occurrence's final draft. `whenClause` and `serviceEnd`
// differ between the draft step's form and the service-period step's form.
QString draftConfirmationTrigger(const QString& whenClause, const QString& serviceEnd) {
    return QStringLiteral(
               "CREATE TRIGGER recurring_occurrences_validate_confirmation\n"
               "BEFORE UPDATE OF status ON recurring_expense_occurrences\n"
               "WHEN %1\n"
               "BEGIN\n"
               "  SELECT RAISE(ABORT, 'recurring_expense_link_invalid')\n"
               "  WHERE NOT EXISTS (\n"
               "    SELECT 1 FROM expenses e\n"
               "    JOIN recurring_expense_occurrence_drafts d ON d.occurrence_id = NEW.id AND "
               "d.portfolio_id = NEW.portfolio_id\n"
               "    WHERE e.id = NEW.expense_id AND e.portfolio_id = NEW.portfolio_id\n"
               "      AND d.finalized_at = NEW.confirmed_at AND d.amount_minor = "
               "NEW.confirmed_amount_minor\n"
               "      AND e.category_id = d.category_id AND e.expense_date = d.expense_date\n"
               "      AND e.original_amount_minor = d.amount_minor AND e.original_currency_code = "
               "d.currency_code\n"
               "      AND e.service_start_date IS d.service_start_date\n"
               "      AND %2\n"
               "      AND e.receipt_expectation = d.documentation_expectation AND "
               "e.treatment_kind = d.treatment_suggestion\n"
               "      AND e.source_kind = 'manual' AND e.source_key = 'recurring:' || NEW.id AND "
               "e.source_fingerprint = d.fingerprint\n"
               "      AND e.target_kind = d.target_kind AND e.target_ref_id IS d.target_ref_id\n"
               "      AND ((d.target_kind = 'selectedProperties' AND e.target_snapshot_json = "
               "d.target_snapshot_json) OR (d.target_kind <> 'selectedProperties' AND "
               "e.target_snapshot_json IS NULL))\n"
               "      AND e.archived_at IS NULL);\n"
               "END")
        .arg(whenClause, serviceEnd);
}

// The links are attached to a confirmed occurrence only; any other change of them is refused by
// the transition trigger, so this one need not (and must not pre-empt its code).
const char occurrencesValidateLinks[] = R"sql(CREATE TRIGGER recurring_occurrences_validate_links
BEFORE UPDATE OF stage_a_allocation_id, stage_b_result_id ON recurring_expense_occurrences
WHEN OLD.status = 'confirmed'
BEGIN
  SELECT RAISE(ABORT, 'recurring_stage_a_link_invalid')
  WHERE NEW.stage_a_allocation_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM expense_property_allocations a WHERE a.id = NEW.stage_a_allocation_id AND a.portfolio_id = NEW.portfolio_id AND a.expense_id = NEW.expense_id);
  SELECT RAISE(ABORT, 'recurring_stage_b_link_invalid')
  WHERE NEW.stage_b_result_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM rental_use_allocation_results r WHERE r.id = NEW.stage_b_result_id AND r.portfolio_id = NEW.portfolio_id AND r.expense_id = NEW.expense_id);
END)sql";

const char occurrencesRejectDelete[] = R"sql(CREATE TRIGGER recurring_occurrences_reject_delete
BEFORE DELETE ON recurring_expense_occurrences
BEGIN
  SELECT RAISE(ABORT, 'recurring_occurrence_history_immutable');
END)sql";

const char occurrencesValidateUnskip[] = R"sql(CREATE TRIGGER recurring_occurrences_validate_unskip
BEFORE UPDATE OF status ON recurring_expense_occurrences
WHEN OLD.status = 'skipped' AND NEW.status = 'pendingConfirmation'
BEGIN
  SELECT RAISE(ABORT, 'recurring_occurrence_unskip_invalid')
  WHERE NEW.expense_id IS NOT NULL OR NEW.skipped_at IS NOT NULL
    OR NOT EXISTS (SELECT 1 FROM recurring_expense_templates t WHERE t.id = NEW.template_id AND t.portfolio_id = NEW.portfolio_id AND t.archived_at IS NULL)
    OR NOT EXISTS (SELECT 1 FROM recurring_expense_occurrence_drafts d JOIN expense_categories c ON c.id = d.category_id WHERE d.occurrence_id = NEW.id AND d.finalized_at IS NULL AND d.membership_property_ids_json <> '[]' AND c.portfolio_id = NEW.portfolio_id AND c.archived_at IS NULL);
END)sql";

const QString draftFinalizeWatched = QStringLiteral(
    "NEW.version IS NOT OLD.version OR NEW.fingerprint IS NOT OLD.fingerprint OR "
    "NEW.expense_date IS NOT OLD.expense_date OR NEW.category_id IS NOT OLD.category_id OR "
    "NEW.amount_minor IS NOT OLD.amount_minor OR NEW.currency_code IS NOT OLD.currency_code OR "
    "NEW.treatment_suggestion IS NOT OLD.treatment_suggestion OR NEW.documentation_expectation "
    "IS NOT OLD.documentation_expectation OR NEW.service_start_date IS NOT "
    "OLD.service_start_date OR NEW.service_end_date IS NOT OLD.service_end_date OR "
    "NEW.target_kind IS NOT OLD.target_kind OR NEW.target_ref_id IS NOT OLD.target_ref_id OR "
    "NEW.target_snapshot_json IS NOT OLD.target_snapshot_json OR "
    "NEW.membership_property_ids_json IS NOT OLD.membership_property_ids_json OR "
    "NEW.allocation_state IS NOT OLD.allocation_state OR NEW.allocation_method IS NOT "
    "OLD.allocation_method OR NEW.allocation_method_version IS NOT "
    "OLD.allocation_method_version OR NEW.allocation_inputs_json IS NOT "
    "OLD.allocation_inputs_json OR NEW.vendor_label IS NOT OLD.vendor_label OR NEW.notes IS NOT "
    "OLD.notes OR NEW.occurrence_id IS NOT OLD.occurrence_id OR NEW.portfolio_id IS NOT "
    "OLD.portfolio_id OR NEW.created_at IS NOT OLD.created_at");

QStringList draftTriggers() {
    return {
        QStringLiteral(R"sql(CREATE TRIGGER recurring_occurrence_drafts_validate_insert
BEFORE INSERT ON recurring_expense_occurrence_drafts
BEGIN
  SELECT RAISE(ABORT, 'recurring_draft_occurrence_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM recurring_expense_occurrences o WHERE o.id = NEW.occurrence_id AND o.portfolio_id = NEW.portfolio_id);
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER recurring_occurrence_drafts_immutable_identity
BEFORE UPDATE ON recurring_expense_occurrence_drafts
WHEN NEW.occurrence_id IS NOT OLD.occurrence_id OR NEW.portfolio_id IS NOT OLD.portfolio_id OR NEW.currency_code IS NOT OLD.currency_code OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'recurring_draft_identity_immutable');
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER recurring_occurrence_drafts_validate_edit
BEFORE UPDATE ON recurring_expense_occurrence_drafts
WHEN OLD.finalized_at IS NULL AND NEW.finalized_at IS NULL
BEGIN
  SELECT RAISE(ABORT, 'recurring_draft_edit_invalid')
  WHERE NEW.version IS NOT OLD.version + 1
    OR NEW.fingerprint IS OLD.fingerprint
    OR NOT EXISTS (SELECT 1 FROM recurring_expense_occurrences o WHERE o.id = OLD.occurrence_id AND o.status IN ('pendingConfirmation', 'blockedReview', 'skipped'));
END)sql"),
        QStringLiteral("CREATE TRIGGER recurring_occurrence_drafts_validate_finalize\nBEFORE "
                       "UPDATE ON recurring_expense_occurrence_drafts\nWHEN OLD.finalized_at IS "
                       "NULL AND NEW.finalized_at IS NOT NULL\nBEGIN\n  SELECT RAISE(ABORT, "
                       "'recurring_draft_finalize_invalid')\n  WHERE %1\n    OR NOT EXISTS "
                       "(SELECT 1 FROM recurring_expense_occurrences o WHERE o.id = "
                       "OLD.occurrence_id AND o.status IN ('pendingConfirmation', "
                       "'blockedReview'));\nEND")
            .arg(draftFinalizeWatched),
        QStringLiteral(R"sql(CREATE TRIGGER recurring_occurrence_drafts_finalized_immutable
BEFORE UPDATE ON recurring_expense_occurrence_drafts
WHEN OLD.finalized_at IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'recurring_draft_finalized');
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER recurring_occurrence_drafts_reject_delete
BEFORE DELETE ON recurring_expense_occurrence_drafts
BEGIN
  SELECT RAISE(ABORT, 'recurring_draft_history_immutable');
END)sql"),
    };
}

QStringList dropIndexStatements() {
    QStringList statements;
    for (const QString& name : indexNames) {
        statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(name);
    }
    return statements;
}

QString templateColumnsV24() {
    return QStringLiteral(
        "id, portfolio_id, category_id, version, fingerprint, cadence, cadence_interval, "
        "schedule_semantics_version, timezone_id, start_date, end_date, next_due_date, "
        "amount_mode, amount_minor, currency_code, treatment_suggestion, "
        "documentation_expectation, service_period_rule, target_kind, target_ref_id, "
        "target_snapshot_json, allocation_state, allocation_method, allocation_method_version, "
        "allocation_inputs_json, confirmation_mode, vendor_label, notes, created_at, updated_at, "
        "archived_at");
}

// Copies of the metadata step: rows of the first shape take a fixed amount, an unreviewed
// treatment, the documentation expectation of their category (or of the linked expense) and
// no service period. A missing category leaves NULL, which the NOT NULL column refuses, so no
// row is dropped.
QStringList metadataCopyStatements() {
    return {
        QStringLiteral("INSERT INTO recurring_expense_templates (%1) SELECT t.id, t.portfolio_id, "
                       "t.category_id, t.version, t.fingerprint, t.cadence, t.cadence_interval, "
                       "t.schedule_semantics_version, t.timezone_id, t.start_date, t.end_date, "
                       "t.next_due_date, 'fixed', t.amount_minor, t.currency_code, 'unreviewed', "
                       "(SELECT c.receipt_expectation FROM expense_categories c WHERE c.id = "
                       "t.category_id), 'none', t.target_kind, t.target_ref_id, "
                       "t.target_snapshot_json, t.allocation_state, t.allocation_method, "
                       "t.allocation_method_version, t.allocation_inputs_json, "
                       "t.confirmation_mode, t.vendor_label, t.notes, t.created_at, t.updated_at, "
                       "t.archived_at FROM recurring_expense_templates_v24 t ORDER BY t.id")
            .arg(templateColumnsV24()),
        QStringLiteral(
            "INSERT INTO recurring_expense_occurrences (id, portfolio_id, template_id, "
            "template_version, template_fingerprint, due_date, schedule_semantics_version, "
            "timezone_id, category_id, amount_mode, amount_minor, confirmed_amount_minor, "
            "currency_code, treatment_suggestion, documentation_expectation, service_period_rule, "
            "service_start_date, service_end_date, target_kind, target_ref_id, "
            "target_snapshot_json, membership_property_ids_json, allocation_state, "
            "allocation_method, allocation_method_version, allocation_inputs_json, "
            "confirmation_mode, vendor_label, notes, status, idempotency_key, expense_id, "
            "stage_a_allocation_id, stage_b_result_id, review_reason_code, created_at, updated_at, "
            "confirmed_at, skipped_at, cancelled_at) SELECT o.id, o.portfolio_id, o.template_id, "
            "o.template_version, o.template_fingerprint, o.due_date, o.schedule_semantics_version, "
            "o.timezone_id, o.category_id, 'fixed', o.amount_minor, CASE WHEN o.status = "
            "'confirmed' THEN o.amount_minor ELSE NULL END, o.currency_code, 'unreviewed', "
            "coalesce((SELECT e.receipt_expectation FROM expenses e WHERE e.id = o.expense_id), "
            "(SELECT c.receipt_expectation FROM expense_categories c WHERE c.id = "
            "o.category_id)), 'none', NULL, NULL, o.target_kind, o.target_ref_id, "
            "o.target_snapshot_json, o.membership_property_ids_json, o.allocation_state, "
            "o.allocation_method, o.allocation_method_version, o.allocation_inputs_json, "
            "o.confirmation_mode, o.vendor_label, o.notes, o.status, o.idempotency_key, "
            "o.expense_id, o.stage_a_allocation_id, o.stage_b_result_id, o.review_reason_code, "
            "o.created_at, o.updated_at, o.confirmed_at, o.skipped_at, o.cancelled_at FROM "
            "recurring_expense_occurrences_v24 o ORDER BY o.id"),
    };
}

std::optional<base::JsonValue> parsedJson(const QString& text) {
    auto parsed = base::readJson(text.toUtf8());
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

base::JsonValue textOrNull(const std::optional<QString>& value) {
    return value ? base::JsonValue(*value) : base::JsonValue();
}

base::JsonValue trimmedOrNull(const std::optional<QString>& value) {
    if (!value) {
        return {};
    }
    const QString trimmed = value->trimmed();
    return trimmed.isEmpty() ? base::JsonValue() : base::JsonValue(trimmed);
}

std::optional<QString> optionalText(const sqlite::Statement& row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return row.columnText(column);
}

std::optional<std::int64_t> optionalInteger(const sqlite::Statement& row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return row.columnInt64(column);
}

// The distinct membership identifiers in code-unit order, as a compact JSON array; the text
// itself when it is not an array of texts (the draft's check then refuses it).
QString canonicalMembership(const QString& text) {
    const auto parsed = parsedJson(text);
    if (!parsed || !parsed->isArray()) {
        return text;
    }
    QStringList ids;
    for (const base::JsonValue& item : *parsed->toArray()) {
        if (!item.isString()) {
            return text;
        }
        ids << *item.toString();
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    base::JsonArray array;
    for (const QString& id : ids) {
        array.append(id);
    }
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(array)));
}

QString canonicalSnapshot(const QString& targetKind, const QString& text) {
    if (targetKind != u"selectedProperties") {
        return QStringLiteral("[]");
    }
    const auto parsed = parsedJson(text);
    if (!parsed || !parsed->isArray()) {
        return text;
    }
    return QString::fromUtf8(base::writeCompactJson(*parsed));
}

// One draft per occurrence, in id order, with version 1 and the occurrence's own values.
StepResult backfillDrafts(sqlite::Connection& connection) {
    auto occurrences = connection.prepare(
        "SELECT id, portfolio_id, due_date, category_id, currency_code, treatment_suggestion, "
        "documentation_expectation, service_start_date, service_end_date, target_kind, "
        "target_ref_id, target_snapshot_json, membership_property_ids_json, allocation_state, "
        "allocation_method, allocation_method_version, allocation_inputs_json, vendor_label, "
        "notes, "
        "amount_minor, confirmed_amount_minor, status, confirmed_at, cancelled_at, created_at, "
        "updated_at FROM recurring_expense_occurrences ORDER BY id");
    if (!occurrences) {
        return std::unexpected(PersistenceError(std::move(occurrences.error())));
    }
    struct Draft {
        DraftFingerprintInput input;
        QString portfolioId;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> finalizedAt;
    };
    QList<Draft> drafts;
    auto read = occurrences->forEach([&drafts](const sqlite::Statement& row) {
        Draft draft;
        DraftFingerprintInput& input = draft.input;
        input.occurrenceId = row.columnText(0);
        draft.portfolioId = row.columnText(1);
        input.expenseDate = row.columnText(2);
        input.categoryId = row.columnText(3);
        input.currencyCode = row.columnText(4);
        input.treatmentSuggestion = row.columnText(5);
        input.documentationExpectation = row.columnText(6);
        input.serviceStartDate = optionalText(row, 7);
        input.serviceEndDate = optionalText(row, 8);
        input.targetKind = row.columnText(9);
        input.targetRefId = optionalText(row, 10);
        input.targetSnapshotJson = canonicalSnapshot(input.targetKind, row.columnText(11));
        input.membershipPropertyIdsJson = canonicalMembership(row.columnText(12));
        input.allocationState = row.columnText(13);
        input.allocationMethod = optionalText(row, 14);
        input.allocationMethodVersion = optionalText(row, 15);
        input.allocationInputsJson = optionalText(row, 16);
        input.vendorLabel = optionalText(row, 17);
        input.notes = optionalText(row, 18);
        const auto confirmedAmount = optionalInteger(row, 20);
        input.amountMinor = confirmedAmount ? confirmedAmount : optionalInteger(row, 19);
        const QString status = row.columnText(21);
        if (status == u"confirmed") {
            draft.finalizedAt = optionalText(row, 22);
        } else if (status == u"cancelled") {
            draft.finalizedAt = optionalText(row, 23);
        }
        draft.createdAt = row.columnText(24);
        draft.updatedAt = row.columnText(25);
        drafts.append(std::move(draft));
    });
    if (!read) {
        return std::unexpected(PersistenceError(std::move(read.error())));
    }
    for (const Draft& draft : drafts) {
        const DraftFingerprintInput& input = draft.input;
        // A draft whose JSON does not parse gets no fingerprint; the NOT NULL column then fails
        // the insert, and with it the step.
        const std::optional<QString> fingerprint = draftFingerprint(input);
        auto inserted = connection.run(
            "INSERT INTO recurring_expense_occurrence_drafts (occurrence_id, portfolio_id, "
            "version, fingerprint, expense_date, category_id, amount_minor, currency_code, "
            "treatment_suggestion, documentation_expectation, service_start_date, "
            "service_end_date, target_kind, target_ref_id, target_snapshot_json, "
            "membership_property_ids_json, allocation_state, allocation_method, "
            "allocation_method_version, allocation_inputs_json, vendor_label, notes, created_at, "
            "updated_at, finalized_at) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?)",
            input.occurrenceId, draft.portfolioId, fingerprint, input.expenseDate, input.categoryId,
            input.amountMinor, input.currencyCode, input.treatmentSuggestion,
            input.documentationExpectation, input.serviceStartDate, input.serviceEndDate,
            input.targetKind, input.targetRefId, input.targetSnapshotJson,
            input.membershipPropertyIdsJson, input.allocationState, input.allocationMethod,
            input.allocationMethodVersion, input.allocationInputsJson, input.vendorLabel,
            input.notes, draft.createdAt, draft.updatedAt, draft.finalizedAt);
        if (!inserted) {
            return std::unexpected(PersistenceError(std::move(inserted.error())));
        }
    }
    return {};
}

}  // namespace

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

QString recurringConfirmationTriggerSql() {
    return draftConfirmationTrigger(
        QStringLiteral("NEW.status = 'confirmed' AND OLD.status <> 'confirmed'"),
        QStringLiteral(
            "((d.service_start_date IS NULL AND d.service_end_date IS NULL AND e.service_end_date "
            "IS NULL) OR (d.service_start_date IS NOT NULL AND d.service_end_date IS NOT NULL AND "
            "e.service_end_date = date(d.service_end_date, '+1 day')))"));
}

StepResult createRecurringExpenseIndexes(sqlite::Connection& connection) {
    return execAll(connection, indexStatements(indexShapes, false));
}

StepResult createRecurringExpenseTriggers(sqlite::Connection& connection) {
    auto shape = storedShape(connection);
    if (!shape) {
        return std::unexpected(shape.error());
    }
    QStringList statements{
        QString::fromLatin1(templatesValidateInsert),
        QString::fromLatin1(templatesRejectDelete),
        QString::fromLatin1(occurrencesValidateInsert),
        immutableSnapshotTrigger(shape->metadata),
        transitionTrigger(*shape),
        shape->drafts ? draftConfirmationTrigger(QStringLiteral("NEW.status = 'confirmed'"),
                                                 QStringLiteral("e.service_end_date IS "
                                                                "d.service_end_date"))
                      : snapshotConfirmationTrigger(shape->metadata),
        QString::fromLatin1(occurrencesValidateLinks),
        QString::fromLatin1(occurrencesRejectDelete),
    };
    if (shape->drafts) {
        statements << QString::fromLatin1(occurrencesValidateUnskip);
    }
    return execAll(connection, statements);
}

StepResult dropRecurringExpenseTriggers(sqlite::Connection& connection) {
    return execAll(connection, dropTriggerStatements(triggerNames));
}

StepResult createRecurringOccurrenceDraftTriggers(sqlite::Connection& connection) {
    return execAll(connection, draftTriggers());
}

StepResult relaxRecurringOccurrenceSourceMembershipConstraint(sqlite::Connection& connection) {
    auto sql = storedSql(connection, QStringLiteral("table"),
                         QStringLiteral("recurring_expense_occurrences"));
    if (!sql) {
        return std::unexpected(sql.error());
    }
    if (sql->has_value() && (*sql)->contains(arrayMembershipCheck)) {
        return {};  // already relaxed
    }
    if (!sql->has_value() || !(*sql)->contains(metadataMembershipCheck)) {
        return std::unexpected(PersistenceError(CorruptPortfolioMetadata(
            QStringLiteral("recurring_occurrence_membership_constraint_unknown"))));
    }
    QString relaxed = **sql;
    relaxed.replace(relaxed.indexOf(metadataMembershipCheck), metadataMembershipCheck.size(),
                    arrayMembershipCheck);
    QStringList statements = dropTriggerStatements(triggerNames);
    statements << dropIndexStatements()
               << QStringLiteral(
                      "ALTER TABLE recurring_expense_occurrences RENAME TO "
                      "recurring_expense_occurrences_v25")
               << relaxed
               << QStringLiteral(
                      "INSERT INTO recurring_expense_occurrences SELECT * FROM "
                      "recurring_expense_occurrences_v25")
               << QStringLiteral("DROP TABLE recurring_expense_occurrences_v25");
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    return createRecurringExpenseIndexes(connection);
}

StepResult applyRecurringExpenseMetadataMigration(sqlite::Connection& connection,
                                                  bool createTriggers) {
    auto shape = storedShape(connection);
    if (!shape) {
        return std::unexpected(shape.error());
    }
    if (!shape->metadata) {
        QStringList statements = dropTriggerStatements(triggerNames);
        statements << dropIndexStatements()
                   << QStringLiteral(
                          "ALTER TABLE recurring_expense_occurrences RENAME TO "
                          "recurring_expense_occurrences_v24")
                   << QStringLiteral(
                          "ALTER TABLE recurring_expense_templates RENAME TO "
                          "recurring_expense_templates_v24")
                   << templatesStatement() << occurrencesStatement(metadataMembershipCheck)
                   << metadataCopyStatements()
                   << QStringLiteral("DROP TABLE recurring_expense_occurrences_v24")
                   << QStringLiteral("DROP TABLE recurring_expense_templates_v24");
        if (auto done = execAll(connection, statements); !done) {
            return done;
        }
    }
    if (auto done = createRecurringExpenseIndexes(connection); !done) {
        return done;
    }
    if (createTriggers) {
        if (auto done = dropRecurringExpenseTriggers(connection); !done) {
            return done;
        }
        return createRecurringExpenseTriggers(connection);
    }
    return {};
}

StepResult applyRecurringOccurrenceDraftMigration(sqlite::Connection& connection,
                                                  bool createTriggers) {
    if (auto done = relaxRecurringOccurrenceSourceMembershipConstraint(connection); !done) {
        return done;
    }
    auto drafts = objectExists(connection, QStringLiteral("table"),
                               QStringLiteral("recurring_expense_occurrence_drafts"));
    if (!drafts) {
        return std::unexpected(drafts.error());
    }
    if (!*drafts) {
        if (auto done = execAll(
                connection,
                {draftsTableStatement(),
                 QStringLiteral("CREATE INDEX IF NOT EXISTS "
                                "recurring_occurrence_drafts_portfolio_date ON "
                                "recurring_expense_occurrence_drafts(portfolio_id, expense_date, "
                                "occurrence_id)")});
            !done) {
            return done;
        }
        if (auto done = backfillDrafts(connection); !done) {
            return done;
        }
    }
    if (createTriggers) {
        if (auto done = dropRecurringExpenseTriggers(connection); !done) {
            return done;
        }
        if (auto done = createRecurringExpenseTriggers(connection); !done) {
            return done;
        }
        if (auto done = execAll(
                connection, dropTriggerStatements(
                                {QStringLiteral("recurring_occurrence_drafts_validate_insert"),
                                 QStringLiteral("recurring_occurrence_drafts_immutable_identity"),
                                 QStringLiteral("recurring_occurrence_drafts_validate_edit"),
                                 QStringLiteral("recurring_occurrence_drafts_validate_finalize"),
                                 QStringLiteral("recurring_occurrence_drafts_finalized_immutable"),
                                 QStringLiteral("recurring_occurrence_drafts_reject_delete")}));
            !done) {
            return done;
        }
        return createRecurringOccurrenceDraftTriggers(connection);
    }
    return {};
}

StepResult verifyRecurringServicePeriodMigration(sqlite::Connection& connection) {
    auto sql = storedSql(connection, QStringLiteral("trigger"),
                         QStringLiteral("recurring_occurrences_validate_confirmation"));
    if (!sql) {
        return std::unexpected(sql.error());
    }
    if (!sql->has_value() || **sql != recurringConfirmationTriggerSql()) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("MIG-VERIFY-0034_confirmation"))));
    }
    return {};
}

StepResult applyRecurringServicePeriodMigration(sqlite::Connection& connection) {
    auto savepoint = connection.savepoint();
    if (!savepoint) {
        return std::unexpected(PersistenceError(std::move(savepoint.error())));
    }
    auto done = execAll(connection, {QStringLiteral("DROP TRIGGER IF EXISTS "
                                                    "recurring_occurrences_validate_confirmation"),
                                     recurringConfirmationTriggerSql()});
    if (done) {
        done = verifyRecurringServicePeriodMigration(connection);
    }
    if (!done) {
        return done;  // the savepoint rolls back
    }
    if (auto released = savepoint->release(); !released) {
        return std::unexpected(PersistenceError(std::move(released.error())));
    }
    return {};
}

std::optional<QString> draftFingerprint(const DraftFingerprintInput& input) {
    base::JsonValue inputs;
    if (input.allocationInputsJson) {
        auto parsed = parsedJson(*input.allocationInputsJson);
        if (!parsed) {
            return std::nullopt;
        }
        inputs = std::move(*parsed);
    }
    auto membership = parsedJson(input.membershipPropertyIdsJson);
    auto snapshot = parsedJson(input.targetSnapshotJson);
    if (!membership || !membership->isArray() || !snapshot || !snapshot->isArray()) {
        return std::nullopt;
    }
    const base::JsonObject values{
        {QStringLiteral("allocation_inputs"), inputs},
        {QStringLiteral("allocation_method"), trimmedOrNull(input.allocationMethod)},
        {QStringLiteral("allocation_method_version"), trimmedOrNull(input.allocationMethodVersion)},
        {QStringLiteral("allocation_state"), input.allocationState},
        {QStringLiteral("amount_minor"),
         input.amountMinor ? base::JsonValue(*input.amountMinor) : base::JsonValue()},
        {QStringLiteral("category_id"), input.categoryId},
        {QStringLiteral("currency_code"), input.currencyCode},
        {QStringLiteral("documentation_expectation"), input.documentationExpectation},
        {QStringLiteral("expense_date"), input.expenseDate},
        {QStringLiteral("membership_property_ids"), *membership},
        {QStringLiteral("notes"), trimmedOrNull(input.notes)},
        {QStringLiteral("occurrence_id"), input.occurrenceId},
        {QStringLiteral("service_end_date"), textOrNull(input.serviceEndDate)},
        {QStringLiteral("service_start_date"), textOrNull(input.serviceStartDate)},
        {QStringLiteral("target_kind"), input.targetKind},
        {QStringLiteral("target_ref_id"), textOrNull(input.targetRefId)},
        {QStringLiteral("target_snapshot"), *snapshot},
        {QStringLiteral("treatment_suggestion"), input.treatmentSuggestion},
        {QStringLiteral("vendor_label"), trimmedOrNull(input.vendorLabel)},
        {QStringLiteral("version"), input.version},
    };
    return base::Sha256::hexDigest(base::writeCompactJson(base::JsonValue(values)));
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
