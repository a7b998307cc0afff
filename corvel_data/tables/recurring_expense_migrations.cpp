#include "corvel_data/tables/recurring_expense_tables.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/recurring_expense_table_parts.h"
#include "corvel_data/tables/schema_text.h"

#include <algorithm>
#include <utility>

namespace corvel::data::recurring_expense_tables {

using namespace parts;

namespace {

using namespace schema_steps;
using namespace schema_text;

const QStringList indexNames{
    QStringLiteral("recurring_templates_due"),
    QStringLiteral("recurring_templates_category"),
    QStringLiteral("recurring_occurrences_template_due"),
    QStringLiteral("recurring_occurrences_idempotency"),
    QStringLiteral("recurring_occurrences_status_due"),
    QStringLiteral("recurring_occurrences_expense_link"),
};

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

}  // namespace corvel::data::recurring_expense_tables
