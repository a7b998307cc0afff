#include "corvel_data/tables/recurring_expense_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/recurring_expense_table_parts.h"
#include "corvel_data/tables/schema_text.h"

namespace corvel::data::recurring_expense_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

}  // namespace

namespace parts {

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

}  // namespace parts

using namespace parts;

namespace {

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

}  // namespace

QString recurringConfirmationTriggerSql() {
    return draftConfirmationTrigger(
        QStringLiteral("NEW.status = 'confirmed' AND OLD.status <> 'confirmed'"),
        QStringLiteral(
            "((d.service_start_date IS NULL AND d.service_end_date IS NULL AND e.service_end_date "
            "IS NULL) OR (d.service_start_date IS NOT NULL AND d.service_end_date IS NOT NULL AND "
            "e.service_end_date = date(d.service_end_date, '+1 day')))"));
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

}  // namespace corvel::data::recurring_expense_tables
