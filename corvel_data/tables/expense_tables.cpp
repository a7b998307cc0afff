#include "corvel_data/tables/expense_tables.h"

#include "corvel_data/sqlite/connection.h"

#include <QStringList>

namespace corvel::data::expense_tables {

namespace {

using namespace schema_text;

const QString expenses = QStringLiteral("expenses");
const QString categories = QStringLiteral("expense_categories");

// The amount, currency and target of an expense: changing any of them is a new authority.
const QString authorityChanged = QStringLiteral(
    "(NEW.original_amount_minor <> OLD.original_amount_minor OR NEW.original_currency_code <> "
    "OLD.original_currency_code OR NEW.target_kind IS NOT OLD.target_kind OR NEW.target_ref_id IS "
    "NOT OLD.target_ref_id OR NEW.target_snapshot_json IS NOT OLD.target_snapshot_json)");

// What the category check reads of the row.
const QString categoryChanged = QStringLiteral(
    "(NEW.category_id IS NOT OLD.category_id OR NEW.portfolio_id IS NOT OLD.portfolio_id)");
// What the target checks read of the row.
const QString targetChanged = QStringLiteral(
    "(NEW.target_kind IS NOT OLD.target_kind OR NEW.target_ref_id IS NOT OLD.target_ref_id OR "
    "NEW.target_snapshot_json IS NOT OLD.target_snapshot_json OR NEW.original_currency_code IS "
    "NOT OLD.original_currency_code OR NEW.portfolio_id IS NOT OLD.portfolio_id)");

// The seven checks of a new expense, in order; `categoryGuard` and `targetGuard` limit the
// category check and the five target checks to rows whose fields they read changed (empty for
// an insert).
QString expenseChecks(const QString& categoryGuard, const QString& targetGuard) {
    const auto guarded = [](const QString& guard, const QString& condition) {
        return guard.isEmpty() ? condition : guard + QStringLiteral(" AND ") + condition;
    };
    const QStringList checks{
        abortCheck(guarded(categoryGuard,
                           QStringLiteral("NOT EXISTS (SELECT 1 FROM expense_categories c WHERE "
                                          "c.id = NEW.category_id AND c.portfolio_id = "
                                          "NEW.portfolio_id AND c.archived_at IS NULL)")),
                   QStringLiteral("expense_category_invalid")),
        abortCheck(QStringLiteral("NEW.source_kind <> 'manual' AND NEW.source_key IS NULL AND "
                                  "NEW.source_fingerprint IS NULL"),
                   QStringLiteral("expense_source_identity_required")),
        abortCheck(guarded(targetGuard,
                           QStringLiteral("NEW.target_kind = 'property' AND NOT EXISTS (SELECT 1 "
                                          "FROM properties p WHERE p.id = NEW.target_ref_id AND "
                                          "p.portfolio_id = NEW.portfolio_id AND p.archived_at IS "
                                          "NULL AND p.currency_code = "
                                          "NEW.original_currency_code)")),
                   QStringLiteral("expense_property_target_invalid")),
        abortCheck(
            guarded(targetGuard, QStringLiteral("NEW.target_kind = 'propertyGroup' AND NOT EXISTS "
                                                "(SELECT 1 FROM property_groups g WHERE g.id = "
                                                "NEW.target_ref_id AND g.portfolio_id = "
                                                "NEW.portfolio_id AND g.archived_at IS NULL)")),
            QStringLiteral("expense_group_target_invalid")),
        abortCheck(guarded(targetGuard,
                           QStringLiteral("NEW.target_kind = 'portfolio' AND NOT EXISTS (SELECT 1 "
                                          "FROM portfolios f WHERE f.id = NEW.portfolio_id AND "
                                          "f.archived_at IS NULL)")),
                   QStringLiteral("expense_portfolio_target_invalid")),
        abortCheck(guarded(targetGuard,
                           QStringLiteral("NEW.target_kind = 'selectedProperties' AND (SELECT "
                                          "count(*) FROM json_each(NEW.target_snapshot_json)) <> "
                                          "(SELECT count(DISTINCT value) FROM "
                                          "json_each(NEW.target_snapshot_json))")),
                   QStringLiteral("expense_selection_duplicate")),
        abortCheck(guarded(targetGuard,
                           QStringLiteral("NEW.target_kind = 'selectedProperties' AND EXISTS "
                                          "(SELECT 1 FROM json_each(NEW.target_snapshot_json) j "
                                          "WHERE NOT EXISTS (SELECT 1 FROM properties p WHERE "
                                          "p.id = j.value AND p.portfolio_id = NEW.portfolio_id "
                                          "AND p.archived_at IS NULL AND p.currency_code = "
                                          "NEW.original_currency_code))")),
                   QStringLiteral("expense_selection_target_invalid")),
    };
    return checks.join(u' ');
}

const QString paymentDateInvalid = QStringLiteral(
    "NEW.paid_in_full_date IS NOT NULL AND (length(NEW.paid_in_full_date) <> 10 OR "
    "date(NEW.paid_in_full_date, '+0 days') IS NOT NEW.paid_in_full_date)");

const QString utilityServicesInvalid = QStringLiteral(
    "NOT json_valid(NEW.utility_service_ids_json) OR json_type(NEW.utility_service_ids_json) <> "
    "'array' OR json_array_length(NEW.utility_service_ids_json) > 32");

std::expected<void, PersistenceError> addColumnWhenMissing(sqlite::Connection& connection,
                                                           const QString& table,
                                                           const QString& column,
                                                           const QString& definition) {
    auto present = hasColumn(connection, table, column);
    if (!present) {
        return std::unexpected(present.error());
    }
    if (*present) {
        return {};
    }
    return run(connection, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition));
}

}  // namespace

const TableDescriptor& expenseCategoryRows() {
    static const TableDescriptor table(
        categories,
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("origin", "TEXT"),
            nullable("built_in_key", "TEXT"),
            notNull("display_name", "TEXT"),
            notNull("display_order", "INTEGER"),
            notNull("receipt_expectation", "TEXT"),
            notNull("allowed_treatments_json", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
            notNull("is_utility_service", "INTEGER",
                    QStringLiteral("DEFAULT 0 CHECK (is_utility_service IN (0, 1))")),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            lengthCheck("portfolio_id", 36),
            QStringLiteral("CHECK (origin IN ('builtIn', 'custom'))"),
            QStringLiteral("CHECK ((origin = 'builtIn' AND built_in_key IS NOT NULL AND "
                           "length(built_in_key) BETWEEN 3 AND 64) OR (origin = 'custom' AND "
                           "built_in_key IS NULL))"),
            lengthCheck("display_name", 1, 120),
            QStringLiteral("CHECK (display_order BETWEEN 0 AND 1000000)"),
            QStringLiteral(
                "CHECK (receipt_expectation IN ('optional', 'expected', 'notExpected'))"),
            QStringLiteral("CHECK (json_valid(allowed_treatments_json) AND "
                           "json_type(allowed_treatments_json) = 'array' AND "
                           "json_array_length(allowed_treatments_json) BETWEEN 1 AND 6 AND "
                           "length(allowed_treatments_json) <= 240)"),
            schema_text::instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")}),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& expenseRows() {
    static const TableDescriptor table(
        expenses,
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("category_id", "TEXT", references("expense_categories")),
            notNull("expense_date", "TEXT"),
            nullable("service_start_date", "TEXT"),
            nullable("service_end_date", "TEXT"),
            notNull("original_amount_minor", "INTEGER"),
            notNull("original_currency_code", "TEXT"),
            notNull("source_kind", "TEXT"),
            nullable("source_key", "TEXT"),
            nullable("source_fingerprint", "TEXT"),
            nullable("import_link_key", "TEXT"),
            nullable("vendor_label", "TEXT"),
            nullable("notes", "TEXT"),
            notNull("receipt_expectation", "TEXT"),
            notNull("review_state", "TEXT"),
            notNull("treatment_kind", "TEXT"),
            notNull("target_kind", "TEXT"),
            nullable("target_ref_id", "TEXT"),
            nullable("target_snapshot_json", "TEXT"),
            notNull("allocation_state", "TEXT"),
            notNull("authority_revision", "INTEGER"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
            nullable("paid_in_full_date", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(category_id) = 36)"),
            QStringLiteral("CHECK (date(expense_date) = expense_date)"),
            QStringLiteral("CHECK ((service_start_date IS NULL AND service_end_date IS NULL) OR "
                           "(service_start_date IS NOT NULL AND service_end_date IS NOT NULL AND "
                           "date(service_start_date) = service_start_date AND "
                           "date(service_end_date) = service_end_date AND service_end_date > "
                           "service_start_date))"),
            QStringLiteral("CHECK (original_amount_minor > 0)"),
            currencyCheck("original_currency_code"),
            QStringLiteral("CHECK (source_kind IN ('manual', 'import', 'document'))"),
            nullableLengthCheck("source_key", 1, 240),
            nullableFingerprintCheck("source_fingerprint"),
            nullableLengthCheck("import_link_key", 1, 240),
            nullableLengthCheck("vendor_label", 1, 160),
            nullableLengthCheck("notes", 1, 2000),
            QStringLiteral(
                "CHECK (receipt_expectation IN ('optional', 'expected', 'notExpected'))"),
            QStringLiteral("CHECK (review_state IN ('pending', 'confirmed', 'rejected'))"),
            QStringLiteral("CHECK (treatment_kind IN ('unreviewed', 'operating', "
                           "'financingPrincipal', 'financingInterest', 'capitalReview', "
                           "'personalSharedUseReview'))"),
            QStringLiteral("CHECK (target_kind IN ('property', 'selectedProperties', "
                           "'propertyGroup', 'portfolio'))"),
            QStringLiteral(
                "CHECK ((target_kind IN ('property', 'propertyGroup') AND target_ref_id IS NOT "
                "NULL AND target_snapshot_json IS NULL) OR (target_kind = 'selectedProperties' "
                "AND target_ref_id IS NULL AND target_snapshot_json IS NOT NULL AND "
                "json_valid(target_snapshot_json) AND json_type(target_snapshot_json) = 'array' "
                "AND json_array_length(target_snapshot_json) > 0) OR (target_kind = 'portfolio' "
                "AND target_ref_id IS NULL AND target_snapshot_json IS NULL))"),
            QStringLiteral("CHECK (allocation_state IN ('notRequired', 'retainedShared', "
                           "'required', 'committed'))"),
            QStringLiteral("CHECK ((target_kind = 'property' AND allocation_state = "
                           "'notRequired') OR (target_kind <> 'property' AND allocation_state IN "
                           "('retainedShared', 'required', 'committed')))"),
            QStringLiteral("CHECK (authority_revision >= 1)"),
            schema_text::instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")}),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const QList<SchemaStatement>& expenseIndexes() {
    static const QList<SchemaStatement> indexes{
        index("expense_categories_active_order", "expense_categories",
              "CREATE INDEX expense_categories_active_order ON expense_categories (portfolio_id, "
              "archived_at, display_order, id)"),
        index("expense_categories_builtin_identity", "expense_categories",
              "CREATE UNIQUE INDEX expense_categories_builtin_identity ON expense_categories "
              "(portfolio_id, built_in_key) WHERE built_in_key IS NOT NULL"),
        index("expenses_category_date", "expenses",
              "CREATE INDEX expenses_category_date ON expenses (category_id, expense_date, "
              "archived_at, id)"),
        index("expenses_target_date", "expenses",
              "CREATE INDEX expenses_target_date ON expenses (portfolio_id, target_kind, "
              "target_ref_id, expense_date, archived_at)"),
        index("expenses_review_state", "expenses",
              "CREATE INDEX expenses_review_state ON expenses (portfolio_id, review_state, "
              "expense_date, archived_at)"),
        index("expenses_receipt_expectation", "expenses",
              "CREATE INDEX expenses_receipt_expectation ON expenses (portfolio_id, "
              "receipt_expectation, expense_date, archived_at)"),
        index("expenses_service_period", "expenses",
              "CREATE INDEX expenses_service_period ON expenses (portfolio_id, "
              "service_start_date, service_end_date)"),
        index("expenses_allocation_authority", "expenses",
              "CREATE INDEX expenses_allocation_authority ON expenses (portfolio_id, "
              "allocation_state, authority_revision)"),
        index("expenses_source_identity", "expenses",
              "CREATE UNIQUE INDEX expenses_source_identity ON expenses (portfolio_id, "
              "source_kind, source_key) WHERE source_key IS NOT NULL"),
        index("expenses_source_fingerprint_identity", "expenses",
              "CREATE UNIQUE INDEX expenses_source_fingerprint_identity ON expenses "
              "(portfolio_id, source_kind, source_fingerprint) WHERE source_fingerprint IS NOT "
              "NULL"),
        index("expenses_import_link", "expenses",
              "CREATE INDEX expenses_import_link ON expenses (portfolio_id, import_link_key)"),
    };
    return indexes;
}

const QList<SchemaStatement>& declaredIndexes() {
    return expenseIndexes();
}

SchemaStatement expensesValidateInsertTrigger() {
    return {QStringLiteral("expenses_validate_insert"), expenses,
            QStringLiteral("CREATE TRIGGER expenses_validate_insert BEFORE INSERT ON expenses "
                           "BEGIN %1 END")
                .arg(expenseChecks({}, {}))};
}

SchemaStatement expensesValidateUpdateTrigger() {
    // The category and target checks read other rows, which may since have been archived; they
    // run only when the update changes what they check, so that an expense whose category or
    // listing was archived can still be archived, rolled back or annotated.
    return {
        QStringLiteral("expenses_validate_update"), expenses,
        QStringLiteral("CREATE TRIGGER expenses_validate_update BEFORE UPDATE ON expenses "
                       "WHEN %1 OR %2 OR NEW.source_kind IS NOT OLD.source_kind OR "
                       "NEW.source_key IS NOT OLD.source_key OR NEW.source_fingerprint IS NOT "
                       "OLD.source_fingerprint BEGIN %3 END")
            .arg(categoryChanged, targetChanged, expenseChecks(categoryChanged, targetChanged))};
}

SchemaStatement expenseCategoriesRejectDeleteTrigger() {
    return conditionalAbortTrigger(QStringLiteral("expense_categories_reject_delete"),
                                   QStringLiteral("BEFORE DELETE"), categories,
                                   QStringLiteral("OLD.origin <> 'custom'"),
                                   QStringLiteral("expense_category_archive_required"));
}

const QList<SchemaStatement>& expenseTriggers() {
    static const QList<SchemaStatement> triggers{
        conditionalAbortTrigger(
            QStringLiteral("expense_categories_immutable_identity"),
            QStringLiteral("BEFORE UPDATE"), categories,
            QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                           "NEW.origin <> OLD.origin OR NEW.created_at <> OLD.created_at OR "
                           "NEW.built_in_key IS NOT OLD.built_in_key"),
            QStringLiteral("expense_category_identity_immutable")),
        alwaysAbortTrigger(QStringLiteral("expense_categories_reject_delete"),
                           QStringLiteral("DELETE"), categories,
                           QStringLiteral("expense_category_archive_required")),
        expensesValidateInsertTrigger(),
        expensesValidateUpdateTrigger(),
        conditionalAbortTrigger(
            QStringLiteral("expenses_immutable_provenance"), QStringLiteral("BEFORE UPDATE"),
            expenses,
            QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                           "NEW.source_kind <> OLD.source_kind OR NEW.created_at <> "
                           "OLD.created_at OR NEW.source_key IS NOT OLD.source_key OR "
                           "NEW.source_fingerprint IS NOT OLD.source_fingerprint OR "
                           "NEW.import_link_key IS NOT OLD.import_link_key OR (OLD.archived_at IS "
                           "NOT NULL AND NEW.archived_at IS NULL)"),
            QStringLiteral("expense_provenance_immutable")),
        conditionalAbortTrigger(
            QStringLiteral("expenses_authority_revision"), QStringLiteral("BEFORE UPDATE"),
            expenses,
            QStringLiteral("(%1 AND NEW.authority_revision <> OLD.authority_revision + 1) OR "
                           "(NOT %1 AND NEW.authority_revision <> OLD.authority_revision)")
                .arg(authorityChanged),
            QStringLiteral("expense_authority_revision_invalid")),
        conditionalAbortTrigger(
            QStringLiteral("expenses_committed_authority_replacement"),
            QStringLiteral("BEFORE UPDATE"), expenses,
            QStringLiteral("OLD.allocation_state = 'committed' AND %1 AND NEW.allocation_state "
                           "<> 'required'")
                .arg(authorityChanged),
            QStringLiteral("expense_allocation_replacement_required")),
        alwaysAbortTrigger(QStringLiteral("expenses_reject_delete"), QStringLiteral("DELETE"),
                           expenses, QStringLiteral("expense_archive_required")),
    };
    return triggers;
}

SchemaStatement expenseStayLinksTable() {
    return {QStringLiteral("expense_stay_links"), QStringLiteral("expense_stay_links"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS expense_stay_links (id TEXT NOT NULL PRIMARY KEY, "
                "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, "
                "expense_id TEXT NOT NULL REFERENCES expenses(id) ON DELETE RESTRICT, stay_id "
                "TEXT NOT NULL REFERENCES stays(id) ON DELETE RESTRICT, state TEXT NOT NULL, "
                "link_version INTEGER NOT NULL, source_stay_authority_revision INTEGER NOT NULL, "
                "correlation_id TEXT NOT NULL, occurred_at TEXT NOT NULL, ") +
                shortIdCheck("id") +
                QStringLiteral(", CHECK (length(portfolio_id) = 36 AND length(expense_id) = 36 "
                               "AND length(stay_id) = 36), CHECK (state IN ('linked', "
                               "'unlinked')), CHECK (link_version >= 1 AND "
                               "source_stay_authority_revision >= 1), ") +
                shortIdCheck("correlation_id") + QStringLiteral(", ") +
                instantCheck("occurred_at") + u')'};
}

const QList<SchemaStatement>& expenseStayLinkIndexes() {
    static const QList<SchemaStatement> indexes{
        index("expense_stay_links_expense_version", "expense_stay_links",
              "CREATE UNIQUE INDEX IF NOT EXISTS expense_stay_links_expense_version ON "
              "expense_stay_links (expense_id, link_version)"),
        index("expense_stay_links_request", "expense_stay_links",
              "CREATE UNIQUE INDEX IF NOT EXISTS expense_stay_links_request ON expense_stay_links "
              "(expense_id, correlation_id)"),
        index("expense_stay_links_stay_history", "expense_stay_links",
              "CREATE INDEX IF NOT EXISTS expense_stay_links_stay_history ON expense_stay_links "
              "(portfolio_id, stay_id, occurred_at, id)"),
    };
    return indexes;
}

const QList<SchemaStatement>& expenseStayLinkTriggers() {
    static const QList<SchemaStatement> triggers{
        ifNotExists(alwaysAbortTrigger(QStringLiteral("expense_stay_links_reject_update"),
                                       QStringLiteral("UPDATE"),
                                       QStringLiteral("expense_stay_links"),
                                       QStringLiteral("expense_stay_links_append_only"))),
        ifNotExists(alwaysAbortTrigger(QStringLiteral("expense_stay_links_reject_delete"),
                                       QStringLiteral("DELETE"),
                                       QStringLiteral("expense_stay_links"),
                                       QStringLiteral("expense_stay_links_append_only"))),
    };
    return triggers;
}

SchemaStatement expenseCategoryCounterpartyKindsTable() {
    return {QStringLiteral("expense_category_counterparty_kinds"),
            QStringLiteral("expense_category_counterparty_kinds"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS expense_category_counterparty_kinds (category_id TEXT "
                "NOT NULL REFERENCES expense_categories(id) ON DELETE CASCADE, kind TEXT NOT "
                "NULL, PRIMARY KEY (category_id, kind), CHECK (kind IN ('vendor', 'supplier', "
                "'utility_provider', 'mortgage_lender')))")};
}

const QList<SchemaStatement>& paymentDateTriggers() {
    static const QList<SchemaStatement> triggers{
        ifNotExists(conditionalAbortTrigger(
            QStringLiteral("expense_payment_date_insert"), QStringLiteral("BEFORE INSERT"),
            expenses, paymentDateInvalid, QStringLiteral("expense_payment_date_invalid"))),
        ifNotExists(conditionalAbortTrigger(
            QStringLiteral("expense_payment_date_update"), QStringLiteral("BEFORE UPDATE"),
            expenses, paymentDateInvalid, QStringLiteral("expense_payment_date_invalid"))),
    };
    return triggers;
}

SchemaStatement utilityServiceIdentityTrigger() {
    return ifNotExists(
        conditionalAbortTrigger(QStringLiteral("utility_service_identity"),
                                QStringLiteral("BEFORE UPDATE OF is_utility_service"), categories,
                                QStringLiteral("NEW.is_utility_service <> OLD.is_utility_service"),
                                QStringLiteral("utility_service_identity_immutable")));
}

const QList<SchemaStatement>& utilityBillServicesTriggers() {
    static const QList<SchemaStatement> triggers{
        ifNotExists(conditionalAbortTrigger(
            QStringLiteral("utility_bill_services_insert"), QStringLiteral("BEFORE INSERT"),
            expenses, utilityServicesInvalid, QStringLiteral("utility_bill_services_invalid"))),
        ifNotExists(conditionalAbortTrigger(
            QStringLiteral("utility_bill_services_update"), QStringLiteral("BEFORE UPDATE"),
            expenses, utilityServicesInvalid, QStringLiteral("utility_bill_services_invalid"))),
    };
    return triggers;
}

QString isUtilityServiceColumnDefinition() {
    return QStringLiteral(
        "is_utility_service INTEGER NOT NULL DEFAULT 0 CHECK (is_utility_service IN (0, 1))");
}

QString utilityServiceIdsColumnDefinition() {
    return QStringLiteral("utility_service_ids_json TEXT NOT NULL DEFAULT '[]'");
}

QString utilityBillNumberColumnDefinition() {
    return QStringLiteral(
        "utility_bill_number TEXT NULL CHECK (utility_bill_number IS NULL OR "
        "length(utility_bill_number) BETWEEN 1 AND 160)");
}

QString receiptSelectionColumnDefinition() {
    return QStringLiteral(
        "receipt_selection_json TEXT NULL CHECK (receipt_selection_json IS NULL OR "
        "(json_valid(receipt_selection_json) AND length(receipt_selection_json) <= 100000))");
}

std::expected<void, PersistenceError> createExpenseIndexes(sqlite::Connection& connection) {
    return run(connection, expenseIndexes());
}

std::expected<void, PersistenceError> createExpenseTriggers(sqlite::Connection& connection) {
    for (const SchemaStatement& trigger : expenseTriggers()) {
        auto done = connection.exec(trigger.sql.toUtf8());
        if (!done) {
            return std::unexpected(PersistenceError(
                InternalPersistenceError(QStringLiteral("expense trigger %1 failed: %2")
                                             .arg(trigger.name, done.error().message()))));
        }
    }
    return {};
}

std::expected<void, PersistenceError> createExpenseStayLinkTable(sqlite::Connection& connection) {
    QList<SchemaStatement> statements{expenseStayLinksTable()};
    statements << expenseStayLinkIndexes();
    return run(connection, statements);
}

std::expected<void, PersistenceError> createExpenseStayLinkTriggers(
    sqlite::Connection& connection) {
    return run(connection, expenseStayLinkTriggers());
}

std::expected<void, PersistenceError> applyExpensePaymentDateMigration(
    sqlite::Connection& connection) {
    if (auto added = addColumnWhenMissing(connection, expenses, QStringLiteral("paid_in_full_date"),
                                          QStringLiteral("paid_in_full_date TEXT"));
        !added) {
        return added;
    }
    return run(connection, paymentDateTriggers());
}

std::expected<void, PersistenceError> applyUtilityServicesMigration(
    sqlite::Connection& connection) {
    if (auto added =
            addColumnWhenMissing(connection, categories, QStringLiteral("is_utility_service"),
                                 isUtilityServiceColumnDefinition());
        !added) {
        return added;
    }
    return run(connection, utilityServiceIdentityTrigger().sql);
}

std::expected<void, PersistenceError> applyUtilityBillServicesMigration(
    sqlite::Connection& connection) {
    if (auto added =
            addColumnWhenMissing(connection, expenses, QStringLiteral("utility_service_ids_json"),
                                 utilityServiceIdsColumnDefinition());
        !added) {
        return added;
    }
    return run(connection, utilityBillServicesTriggers());
}

std::expected<void, PersistenceError> applyUtilityBillIdentityMigration(
    sqlite::Connection& connection) {
    return run(connection,
               QStringList{
                   QStringLiteral("ALTER TABLE expenses ADD COLUMN ") +
                       utilityBillNumberColumnDefinition(),
                   QStringLiteral(
                       "UPDATE expenses SET utility_bill_number = source_key WHERE source_kind = "
                       "'manual' AND source_key IS NOT NULL AND length(source_key) BETWEEN 1 AND "
                       "160 AND EXISTS (SELECT 1 FROM expense_categories c WHERE c.id = "
                       "expenses.category_id AND (c.is_utility_service = 1 OR c.built_in_key IN "
                       "('electricity', 'water_sewer', 'gas_heating', 'internet', 'waste', "
                       "'television', 'utility_bundle')))"),
               });
}

std::expected<void, PersistenceError> applyExpenseReceiptSelectionMigration(
    sqlite::Connection& connection) {
    return run(connection, QStringLiteral("ALTER TABLE expenses ADD COLUMN ") +
                               receiptSelectionColumnDefinition());
}

std::expected<void, PersistenceError> applyExpenseCategoryLifecycleMigration(
    sqlite::Connection& connection) {
    return run(
        connection,
        QStringList{QStringLiteral("DROP TRIGGER IF EXISTS expense_categories_reject_delete"),
                    expenseCategoriesRejectDeleteTrigger().sql});
}

}  // namespace corvel::data::expense_tables
