#include "corvel_data/tables/income_stay_tables.h"

#include "corvel_data/sqlite/connection.h"

#include <QStringList>

namespace corvel::data::income_stay_tables {

namespace {

using namespace schema_text;
using schema_steps::columnNames;

const QString sourceKindCheck =
    QStringLiteral("CHECK (source_kind IN ('manual', 'import', 'platform'))");
const QString sourceKeyCheck = nullableLengthCheck("source_key", 1, 240);
const QString sourceFingerprintCheck = nullableFingerprintCheck("source_fingerprint");
const QString importLinkKeyCheck = nullableLengthCheck("import_link_key", 1, 240);
const QString reviewStateCheck =
    QStringLiteral("CHECK (review_state IN ('pending', 'confirmed', 'rejected'))");
const QString createdUpdatedCheck =
    schema_text::instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")});
const QString derivationRule = QStringLiteral(
    "CHECK ((provenance_state = 'deterministicallyDerived' AND calculation_version IS NOT NULL "
    "AND remainder_policy IS NOT NULL AND remainder_rank IS NOT NULL AND remainder_rank >= 0) OR "
    "(provenance_state <> 'deterministicallyDerived' AND calculation_version IS NULL AND "
    "remainder_policy IS NULL AND remainder_rank IS NULL))");

const QString stayExtensions = QStringLiteral("stay_record_extensions");
const QString incomeExtensions = QStringLiteral("income_record_extensions");

// The original named by adjusts_transaction_id and the extension's own transaction are in the
// extension's portfolio, share property and currency, and the original is itself standard.
QString adjustmentTargetMissing() {
    return QStringLiteral(
        "NOT EXISTS (SELECT 1 FROM income_transactions o JOIN income_transactions c ON c.id = "
        "NEW.income_transaction_id WHERE o.id = NEW.adjusts_transaction_id AND o.portfolio_id = "
        "NEW.portfolio_id AND c.portfolio_id = NEW.portfolio_id AND o.property_id = "
        "c.property_id AND o.currency_code = c.currency_code AND ifnull((SELECT ox.entry_kind "
        "FROM income_record_extensions ox WHERE ox.income_transaction_id = o.id), 'standard') = "
        "'standard')");
}

// A standard entry naming another live, standard transaction of the same portfolio, property
// and currency; the candidate itself has no stay.
QString duplicateTargetInvalid() {
    return QStringLiteral(
        "NEW.entry_kind <> 'standard' OR NOT EXISTS (SELECT 1 FROM income_transactions o JOIN "
        "income_transactions c ON c.id = NEW.income_transaction_id WHERE o.id = "
        "NEW.duplicated_from_transaction_id AND o.id <> c.id AND o.portfolio_id = "
        "NEW.portfolio_id AND c.portfolio_id = NEW.portfolio_id AND o.property_id = "
        "c.property_id AND o.currency_code = c.currency_code AND o.archived_at IS NULL AND "
        "c.stay_id IS NULL AND ifnull((SELECT ox.entry_kind FROM income_record_extensions ox "
        "WHERE ox.income_transaction_id = o.id), 'standard') = 'standard')");
}

SchemaStatement whenTrigger(const char* name, const char* timing, const char* table,
                            const char* when, const QString& condition, const char* code) {
    const QString triggerName = QString::fromLatin1(name);
    const QString tableName = QString::fromLatin1(table);
    return {triggerName, tableName,
            QStringLiteral("CREATE TRIGGER %1 %2 ON %3 WHEN %4 BEGIN %5 END")
                .arg(triggerName, QString::fromLatin1(timing), tableName, QString::fromLatin1(when),
                     abortCheck(condition, QString::fromLatin1(code)))};
}

// ALTER TABLE ... ADD COLUMN for each (name, definition) the table lacks, in order.
QStringList missingColumnStatements(const QString& table, const QStringList& present,
                                    const QList<std::pair<QString, QString>>& columns) {
    QStringList statements;
    for (const auto& [name, definition] : columns) {
        if (!present.contains(name)) {
            statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition);
        }
    }
    return statements;
}

const QString treatmentByComponent = QStringLiteral(
    "CASE i.component_kind WHEN 'accommodation' THEN 'qualifying_rental_income' WHEN "
    "'cleaningFee' THEN 'qualifying_rental_income' WHEN 'tax' THEN 'pass_through_liability' WHEN "
    "'platformFee' THEN 'platform_fee' ELSE 'unknown_review_required' END");

}  // namespace

const TableDescriptor& stayRows() {
    static const TableDescriptor table(
        QStringLiteral("stays"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("property_id", "TEXT", references("properties")),
            notNull("check_in_date", "TEXT"),
            notNull("check_out_date", "TEXT"),
            notNull("accommodation_amount_minor", "INTEGER"),
            notNull("currency_code", "TEXT"),
            notNull("source_kind", "TEXT"),
            nullable("source_key", "TEXT"),
            nullable("source_fingerprint", "TEXT"),
            nullable("import_link_key", "TEXT"),
            notNull("review_state", "TEXT"),
            notNull("nightly_breakdown_state", "TEXT"),
            nullable("active_nightly_version", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(property_id) = 36)"),
            QStringLiteral("CHECK (date(check_in_date) = check_in_date AND date(check_out_date) "
                           "= check_out_date AND check_out_date > check_in_date)"),
            QStringLiteral("CHECK (accommodation_amount_minor >= 0)"),
            currencyCheck("currency_code"),
            sourceKindCheck,
            sourceKeyCheck,
            sourceFingerprintCheck,
            importLinkKeyCheck,
            reviewStateCheck,
            QStringLiteral("CHECK (nightly_breakdown_state IN ('incomplete', 'complete'))"),
            nullableLengthCheck("active_nightly_version", 1, 80),
            createdUpdatedCheck,
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& stayNightlyValueRows() {
    static const TableDescriptor table(
        QStringLiteral("stay_nightly_values"),
        {
            notNull("id", "TEXT"),
            notNull("stay_id", "TEXT", references("stays")),
            notNull("property_id", "TEXT", references("properties")),
            notNull("local_date", "TEXT"),
            nullable("amount_minor", "INTEGER"),
            notNull("currency_code", "TEXT"),
            notNull("provenance_state", "TEXT"),
            notNull("provenance_version", "TEXT"),
            nullable("calculation_version", "TEXT"),
            nullable("remainder_policy", "TEXT"),
            nullable("remainder_rank", "INTEGER"),
            nullable("source_key", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(stay_id) = 36 AND length(property_id) = 36)"),
            QStringLiteral("CHECK (date(local_date) = local_date)"),
            currencyCheck("currency_code"),
            QStringLiteral("CHECK (provenance_state IN ('sourceProvidedExact', "
                           "'userConfirmedExact', 'deterministicallyDerived', "
                           "'incompleteUnavailable'))"),
            lengthCheck("provenance_version", 1, 80),
            QStringLiteral(
                "CHECK ((provenance_state = 'incompleteUnavailable') = (amount_minor IS NULL))"),
            derivationRule,
            sourceKeyCheck,
            instantCheck("created_at"),
        });
    return table;
}

const TableDescriptor& incomeTransactionRows() {
    static const TableDescriptor table(
        QStringLiteral("income_transactions"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("property_id", "TEXT", references("properties")),
            nullable("stay_id", "TEXT", references("stays")),
            notNull("transaction_date", "TEXT"),
            nullable("service_start_date", "TEXT"),
            nullable("service_end_date", "TEXT"),
            notNull("amount_minor", "INTEGER"),
            notNull("currency_code", "TEXT"),
            notNull("component_kind", "TEXT"),
            notNull("source_kind", "TEXT"),
            nullable("source_key", "TEXT"),
            nullable("source_fingerprint", "TEXT"),
            nullable("import_link_key", "TEXT"),
            notNull("review_state", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(property_id) = 36)"),
            nullableLengthCheck("stay_id", 36),
            QStringLiteral("CHECK (date(transaction_date) = transaction_date)"),
            QStringLiteral("CHECK ((service_start_date IS NULL AND service_end_date IS NULL) OR "
                           "(service_start_date IS NOT NULL AND service_end_date IS NOT NULL AND "
                           "date(service_start_date) = service_start_date AND "
                           "date(service_end_date) = service_end_date AND service_end_date > "
                           "service_start_date))"),
            currencyCheck("currency_code"),
            QStringLiteral("CHECK (component_kind IN ('accommodation', 'cleaningFee', 'tax', "
                           "'platformFee', 'other'))"),
            sourceKindCheck,
            sourceKeyCheck,
            sourceFingerprintCheck,
            importLinkKeyCheck,
            reviewStateCheck,
            createdUpdatedCheck,
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const QList<SchemaStatement>& incomeIndexes() {
    static const QList<SchemaStatement> indexes{
        index("stays_property_dates", "stays",
              "CREATE INDEX stays_property_dates ON stays (property_id, check_in_date, "
              "check_out_date)"),
        index("stays_review_state", "stays",
              "CREATE INDEX stays_review_state ON stays (portfolio_id, review_state, archived_at)"),
        index("stays_source_identity", "stays",
              "CREATE UNIQUE INDEX stays_source_identity ON stays (portfolio_id, source_kind, "
              "source_key) WHERE source_key IS NOT NULL"),
        index("stays_source_fingerprint_identity", "stays",
              "CREATE UNIQUE INDEX stays_source_fingerprint_identity ON stays (portfolio_id, "
              "source_kind, source_fingerprint) WHERE source_fingerprint IS NOT NULL"),
        index("stays_import_link", "stays",
              "CREATE INDEX stays_import_link ON stays (portfolio_id, import_link_key)"),
        index("stay_nightly_values_stable_version", "stay_nightly_values",
              "CREATE UNIQUE INDEX stay_nightly_values_stable_version ON stay_nightly_values "
              "(stay_id, local_date, provenance_version)"),
        index("stay_nightly_values_stay_date", "stay_nightly_values",
              "CREATE INDEX stay_nightly_values_stay_date ON stay_nightly_values (stay_id, "
              "local_date)"),
        index("stay_nightly_values_property_date", "stay_nightly_values",
              "CREATE INDEX stay_nightly_values_property_date ON stay_nightly_values "
              "(property_id, local_date)"),
        index("income_transactions_property_date", "income_transactions",
              "CREATE INDEX income_transactions_property_date ON income_transactions "
              "(property_id, transaction_date, archived_at)"),
        index("income_transactions_stay", "income_transactions",
              "CREATE INDEX income_transactions_stay ON income_transactions (stay_id)"),
        index("income_transactions_review_state", "income_transactions",
              "CREATE INDEX income_transactions_review_state ON income_transactions "
              "(portfolio_id, review_state, archived_at)"),
        index("income_transactions_source_identity", "income_transactions",
              "CREATE UNIQUE INDEX income_transactions_source_identity ON income_transactions "
              "(portfolio_id, source_kind, source_key) WHERE source_key IS NOT NULL"),
        index("income_transactions_source_fingerprint_identity", "income_transactions",
              "CREATE UNIQUE INDEX income_transactions_source_fingerprint_identity ON "
              "income_transactions (portfolio_id, source_kind, source_fingerprint) WHERE "
              "source_fingerprint IS NOT NULL"),
        index("income_transactions_import_link", "income_transactions",
              "CREATE INDEX income_transactions_import_link ON income_transactions "
              "(portfolio_id, import_link_key)"),
    };
    return indexes;
}

const QList<SchemaStatement>& declaredIndexes() {
    return incomeIndexes();
}

SchemaStatement staysImmutableIdentityFirstTrigger() {
    return conditionalAbortTrigger(
        QStringLiteral("stays_immutable_identity"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("stays"),
        QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                       "NEW.property_id <> OLD.property_id OR NEW.source_kind <> OLD.source_kind "
                       "OR NEW.created_at <> OLD.created_at OR NEW.source_key IS NOT "
                       "OLD.source_key OR NEW.source_fingerprint IS NOT OLD.source_fingerprint OR "
                       "NEW.import_link_key IS NOT OLD.import_link_key OR (OLD.archived_at IS NOT "
                       "NULL AND NEW.archived_at IS NOT OLD.archived_at)"),
        QStringLiteral("stay_identity_immutable"));
}

SchemaStatement staysImmutableIdentityTrigger() {
    return conditionalAbortTrigger(
        QStringLiteral("stays_immutable_identity"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("stays"),
        QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                       "NEW.source_kind <> OLD.source_kind OR NEW.created_at <> OLD.created_at "
                       "OR NEW.source_key IS NOT OLD.source_key OR NEW.source_fingerprint IS NOT "
                       "OLD.source_fingerprint OR NEW.import_link_key IS NOT "
                       "OLD.import_link_key"),
        QStringLiteral("stay_identity_immutable"));
}

SchemaStatement incomeTransactionsImmutableHistoryFirstTrigger() {
    return conditionalAbortTrigger(
        QStringLiteral("income_transactions_immutable_history"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("income_transactions"),
        QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                       "NEW.property_id <> OLD.property_id OR NEW.transaction_date <> "
                       "OLD.transaction_date OR NEW.amount_minor <> OLD.amount_minor OR "
                       "NEW.currency_code <> OLD.currency_code OR NEW.component_kind <> "
                       "OLD.component_kind OR NEW.source_kind <> OLD.source_kind OR "
                       "NEW.created_at <> OLD.created_at OR NEW.service_start_date IS NOT "
                       "OLD.service_start_date OR NEW.service_end_date IS NOT "
                       "OLD.service_end_date OR NEW.source_key IS NOT OLD.source_key OR "
                       "NEW.source_fingerprint IS NOT OLD.source_fingerprint OR "
                       "NEW.import_link_key IS NOT OLD.import_link_key OR NEW.stay_id IS NOT "
                       "OLD.stay_id OR (OLD.archived_at IS NOT NULL AND NEW.archived_at IS NOT "
                       "OLD.archived_at)"),
        QStringLiteral("income_history_immutable"));
}

SchemaStatement incomeTransactionsImmutableHistoryTrigger() {
    // The trailing "OR NEW.stay_id IS NOT OLD.stay_id " is the fragment that the import stay
    // link step widens; keep it last and followed by a space.
    return conditionalAbortTrigger(
        QStringLiteral("income_transactions_immutable_history"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("income_transactions"),
        QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                       "NEW.currency_code <> OLD.currency_code OR NEW.component_kind <> "
                       "OLD.component_kind OR NEW.source_kind <> OLD.source_kind OR "
                       "NEW.created_at <> OLD.created_at OR NEW.service_start_date IS NOT "
                       "OLD.service_start_date OR NEW.service_end_date IS NOT "
                       "OLD.service_end_date OR NEW.source_key IS NOT OLD.source_key OR "
                       "NEW.source_fingerprint IS NOT OLD.source_fingerprint OR "
                       "NEW.import_link_key IS NOT OLD.import_link_key OR NEW.stay_id IS NOT "
                       "OLD.stay_id"),
        QStringLiteral("income_history_immutable"));
}

const QList<SchemaStatement>& incomeTriggers() {
    static const QList<SchemaStatement> triggers{
        conditionalAbortTrigger(QStringLiteral("stays_require_staged_insert"),
                                QStringLiteral("BEFORE INSERT"), QStringLiteral("stays"),
                                QStringLiteral("NEW.nightly_breakdown_state <> 'incomplete' OR "
                                               "NEW.active_nightly_version IS NOT NULL"),
                                QStringLiteral("stay_requires_atomic_staging")),
        conditionalAbortTrigger(
            QStringLiteral("stays_validate_insert"), QStringLiteral("BEFORE INSERT"),
            QStringLiteral("stays"),
            QStringLiteral("NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id "
                           "AND p.portfolio_id = NEW.portfolio_id AND p.currency_code = "
                           "NEW.currency_code AND p.archived_at IS NULL)"),
            QStringLiteral("stay_property_invalid")),
        conditionalAbortTrigger(
            QStringLiteral("stay_nightly_values_validate_insert"), QStringLiteral("BEFORE INSERT"),
            QStringLiteral("stay_nightly_values"),
            QStringLiteral("NOT EXISTS (SELECT 1 FROM stays s WHERE s.id = NEW.stay_id AND "
                           "s.property_id = NEW.property_id AND s.currency_code = "
                           "NEW.currency_code AND NEW.local_date >= s.check_in_date AND "
                           "NEW.local_date < s.check_out_date)"),
            QStringLiteral("nightly_stay_invalid")),
        {QStringLiteral("income_transactions_validate_insert"),
         QStringLiteral("income_transactions"),
         QStringLiteral("CREATE TRIGGER income_transactions_validate_insert BEFORE INSERT ON "
                        "income_transactions BEGIN ") +
             abortCheck(QStringLiteral("NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = "
                                       "NEW.property_id AND p.portfolio_id = NEW.portfolio_id AND "
                                       "p.currency_code = NEW.currency_code AND p.archived_at IS "
                                       "NULL)"),
                        QStringLiteral("income_property_invalid")) +
             u' ' +
             abortCheck(QStringLiteral("NEW.stay_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                                       "stays s WHERE s.id = NEW.stay_id AND s.portfolio_id = "
                                       "NEW.portfolio_id AND s.property_id = NEW.property_id AND "
                                       "s.currency_code = NEW.currency_code)"),
                        QStringLiteral("income_stay_invalid")) +
             QStringLiteral(" END")},
        // The rows of the active version must be exactly the stay's nights: as many as the
        // nights and none outside the stay's dates, so that moving the dates cannot keep a
        // breakdown that no longer covers them.
        {QStringLiteral("stays_validate_complete_breakdown"), QStringLiteral("stays"),
         QStringLiteral("CREATE TRIGGER stays_validate_complete_breakdown BEFORE UPDATE OF "
                        "nightly_breakdown_state, active_nightly_version, check_in_date, "
                        "check_out_date, accommodation_amount_minor, currency_code ON stays WHEN "
                        "NEW.nightly_breakdown_state = 'complete' BEGIN ") +
             abortCheck(QStringLiteral("NEW.active_nightly_version IS NULL"),
                        QStringLiteral("nightly_version_required")) +
             u' ' +
             abortCheck(QStringLiteral(
                            "(SELECT count(*) FROM stay_nightly_values n WHERE n.stay_id = NEW.id "
                            "AND n.provenance_version = NEW.active_nightly_version) <> "
                            "CAST(julianday(NEW.check_out_date) - julianday(NEW.check_in_date) AS "
                            "INTEGER) OR EXISTS (SELECT 1 FROM stay_nightly_values n WHERE "
                            "n.stay_id = NEW.id AND n.provenance_version = "
                            "NEW.active_nightly_version AND (n.local_date < NEW.check_in_date OR "
                            "n.local_date >= NEW.check_out_date))"),
                        QStringLiteral("nightly_coverage_invalid")) +
             u' ' +
             abortCheck(QStringLiteral("EXISTS (SELECT 1 FROM stay_nightly_values n WHERE "
                                       "n.stay_id = NEW.id AND n.provenance_version = "
                                       "NEW.active_nightly_version AND (n.amount_minor IS NULL OR "
                                       "n.provenance_state = 'incompleteUnavailable'))"),
                        QStringLiteral("nightly_value_incomplete")) +
             u' ' +
             abortCheck(QStringLiteral("(SELECT ifnull(sum(n.amount_minor), 0) FROM "
                                       "stay_nightly_values n WHERE n.stay_id = NEW.id AND "
                                       "n.provenance_version = NEW.active_nightly_version) <> "
                                       "NEW.accommodation_amount_minor"),
                        QStringLiteral("nightly_sum_mismatch")) +
             QStringLiteral(" END")},
        staysImmutableIdentityFirstTrigger(),
        alwaysAbortTrigger(QStringLiteral("stay_nightly_values_reject_update"),
                           QStringLiteral("UPDATE"), QStringLiteral("stay_nightly_values"),
                           QStringLiteral("nightly_values_append_only")),
        incomeTransactionsImmutableHistoryFirstTrigger(),
        alwaysAbortTrigger(QStringLiteral("stays_reject_delete"), QStringLiteral("DELETE"),
                           QStringLiteral("stays"), QStringLiteral("stay_archive_required")),
        alwaysAbortTrigger(QStringLiteral("stay_nightly_values_reject_delete"),
                           QStringLiteral("DELETE"), QStringLiteral("stay_nightly_values"),
                           QStringLiteral("nightly_values_append_only")),
        alwaysAbortTrigger(QStringLiteral("income_transactions_reject_delete"),
                           QStringLiteral("DELETE"), QStringLiteral("income_transactions"),
                           QStringLiteral("income_archive_required")),
    };
    return triggers;
}

SchemaStatement stayRecordExtensionsFirstTable() {
    return {stayExtensions, stayExtensions,
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS stay_record_extensions (stay_id TEXT NOT NULL PRIMARY "
                "KEY REFERENCES stays(id) ON DELETE CASCADE, portfolio_id TEXT NOT NULL "
                "REFERENCES portfolios(id) ON DELETE RESTRICT, notes TEXT NULL, reference_label "
                "TEXT NULL, authority_revision INTEGER NOT NULL DEFAULT 1, updated_at TEXT NOT "
                "NULL, CHECK (notes IS NULL OR length(notes) <= 2000), CHECK (reference_label IS "
                "NULL OR length(reference_label) BETWEEN 1 AND 160), CHECK (authority_revision >= "
                "1), ") +
                instantCheck("updated_at") + u')'};
}

SchemaStatement incomeRecordExtensionsFirstTable() {
    return {incomeExtensions, incomeExtensions,
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS income_record_extensions (income_transaction_id TEXT "
                "NOT NULL PRIMARY KEY REFERENCES income_transactions(id) ON DELETE CASCADE, "
                "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, "
                "entry_kind TEXT NOT NULL DEFAULT 'standard', adjusts_transaction_id TEXT NULL, "
                "notes TEXT NULL, reference_label TEXT NULL, authority_revision INTEGER NOT NULL "
                "DEFAULT 1, updated_at TEXT NOT NULL, CHECK (entry_kind IN ('standard', "
                "'adjustment', 'refund')), CHECK ((entry_kind = 'standard' AND "
                "adjusts_transaction_id IS NULL) OR (entry_kind IN ('adjustment', 'refund') AND "
                "length(adjusts_transaction_id) = 36)), CHECK (notes IS NULL OR length(notes) <= "
                "2000), CHECK (reference_label IS NULL OR length(reference_label) BETWEEN 1 AND "
                "160), CHECK (authority_revision >= 1), ") +
                instantCheck("updated_at") + u')'};
}

SchemaStatement incomeAdjustmentValidateInsertTrigger() {
    return whenTrigger("income_adjustment_validate_insert", "BEFORE INSERT",
                       "income_record_extensions", "NEW.entry_kind <> 'standard'",
                       adjustmentTargetMissing(), "income_adjustment_target_invalid");
}

SchemaStatement incomeAdjustmentValidateUpdateTrigger() {
    return whenTrigger("income_adjustment_validate_update",
                       "BEFORE UPDATE OF entry_kind, adjusts_transaction_id, portfolio_id",
                       "income_record_extensions", "NEW.entry_kind <> 'standard'",
                       adjustmentTargetMissing(), "income_adjustment_target_invalid");
}

namespace {

std::pair<QString, QString> column(const char* name, const char* definition) {
    return {QString::fromLatin1(name), QString::fromLatin1(definition)};
}

const std::pair<QString, QString> manualSourceKind = column(
    "manual_source_kind",
    "manual_source_kind TEXT NULL CHECK (manual_source_kind IS NULL OR manual_source_kind IN "
    "('direct_booking', 'airbnb_manual', 'vrbo_manual', 'booking_com_manual', "
    "'other_platform_manual', 'bank_or_statement_manual', 'cash_or_other_manual', "
    "'adjustment'))");

const QList<std::pair<QString, QString>> manualMetadataColumns{
    manualSourceKind,
    column("request_id",
           "request_id TEXT NULL CHECK (request_id IS NULL OR length(request_id) = 36)"),
    column("manual_entry_group_id",
           "manual_entry_group_id TEXT NULL CHECK (manual_entry_group_id IS NULL OR "
           "length(manual_entry_group_id) = 36)"),
    column("source_label",
           "source_label TEXT NULL CHECK (source_label IS NULL OR length(source_label) BETWEEN 1 "
           "AND 80)"),
    column("external_reference",
           "external_reference TEXT NULL CHECK (external_reference IS NULL OR "
           "length(external_reference) BETWEEN 1 AND 160)"),
    column("audit_correlation_id",
           "audit_correlation_id TEXT NULL CHECK (audit_correlation_id IS NULL OR "
           "length(audit_correlation_id) = 36)"),
};

}  // namespace

const QList<std::pair<QString, QString>>& manualStayExtensionColumns() {
    static const QList<std::pair<QString, QString>> columns = [] {
        QList<std::pair<QString, QString>> all{
            column("lifecycle_state",
                   "lifecycle_state TEXT NOT NULL DEFAULT 'review_required' CHECK "
                   "(lifecycle_state IN ('booked', 'completed', 'cancelled', 'no_show', "
                   "'review_required'))"),
        };
        all << manualMetadataColumns;
        return all;
    }();
    return columns;
}

const QList<std::pair<QString, QString>>& manualIncomeExtensionColumns() {
    static const QList<std::pair<QString, QString>> columns = [] {
        QList<std::pair<QString, QString>> all{
            column("financial_treatment_id",
                   "financial_treatment_id TEXT NOT NULL DEFAULT 'unknown_review_required' CHECK "
                   "(financial_treatment_id IN ('platform_fee', 'internal_transfer', "
                   "'noncash_excluded', 'pass_through_liability', 'security_deposit_liability', "
                   "'owner_contribution', 'qualifying_rental_income', "
                   "'unknown_review_required'))"),
        };
        all << manualMetadataColumns;
        return all;
    }();
    return columns;
}

const QList<SchemaStatement>& manualIncomeIndexes() {
    static const QList<SchemaStatement> indexes{
        index("stay_manual_request_identity", "stay_record_extensions",
              "CREATE UNIQUE INDEX IF NOT EXISTS stay_manual_request_identity ON "
              "stay_record_extensions (portfolio_id, request_id) WHERE request_id IS NOT NULL"),
        index("income_manual_request_identity", "income_record_extensions",
              "CREATE UNIQUE INDEX IF NOT EXISTS income_manual_request_identity ON "
              "income_record_extensions (portfolio_id, request_id) WHERE request_id IS NOT NULL"),
        index("stay_manual_group_lookup", "stay_record_extensions",
              "CREATE INDEX IF NOT EXISTS stay_manual_group_lookup ON stay_record_extensions "
              "(portfolio_id, manual_entry_group_id)"),
        index("income_manual_group_lookup", "income_record_extensions",
              "CREATE INDEX IF NOT EXISTS income_manual_group_lookup ON income_record_extensions "
              "(portfolio_id, manual_entry_group_id)"),
    };
    return indexes;
}

QString duplicatedFromTransactionColumnDefinition() {
    return QStringLiteral(
        "duplicated_from_transaction_id TEXT NULL REFERENCES income_transactions(id) ON DELETE "
        "RESTRICT CHECK (duplicated_from_transaction_id IS NULL OR "
        "length(duplicated_from_transaction_id) = 36)");
}

SchemaStatement incomeAdjustmentNightlyValuesTable() {
    return {QStringLiteral("income_adjustment_nightly_values"),
            QStringLiteral("income_adjustment_nightly_values"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS income_adjustment_nightly_values (id TEXT NOT NULL "
                "PRIMARY KEY, adjustment_transaction_id TEXT NOT NULL REFERENCES "
                "income_transactions(id) ON DELETE RESTRICT, original_stay_id TEXT NOT NULL "
                "REFERENCES stays(id) ON DELETE RESTRICT, property_id TEXT NOT NULL REFERENCES "
                "properties(id) ON DELETE RESTRICT, local_date TEXT NOT NULL, amount_minor "
                "INTEGER NOT NULL, currency_code TEXT NOT NULL, provenance_state TEXT NOT NULL, "
                "provenance_version TEXT NOT NULL, calculation_version TEXT NULL, "
                "remainder_policy TEXT NULL, remainder_rank INTEGER NULL, source_key TEXT NULL, "
                "created_at TEXT NOT NULL, UNIQUE(adjustment_transaction_id, local_date), CHECK "
                "(length(id) = 36 AND length(adjustment_transaction_id) = 36 AND "
                "length(original_stay_id) = 36 AND length(property_id) = 36), CHECK "
                "(length(local_date) = 10 AND substr(local_date, 5, 1) = '-' AND "
                "substr(local_date, 8, 1) = '-'), CHECK (length(currency_code) = 3 AND "
                "currency_code = upper(currency_code)), CHECK (provenance_state IN "
                "('sourceProvidedExact', 'userConfirmedExact', 'deterministicallyDerived')), "
                "CHECK (length(provenance_version) BETWEEN 1 AND 80), CHECK (source_key IS NULL "
                "OR length(source_key) BETWEEN 1 AND 240), ") +
                derivationRule + QStringLiteral(", ") + instantCheck("created_at") + u')'};
}

SchemaStatement incomeAdjustmentNightlyByOriginalStayIndex() {
    return index("income_adjustment_nightly_by_original_stay", "income_adjustment_nightly_values",
                 "CREATE INDEX IF NOT EXISTS income_adjustment_nightly_by_original_stay ON "
                 "income_adjustment_nightly_values (original_stay_id, local_date)");
}

const QList<SchemaStatement>& incomeAdjustmentTriggers() {
    static const QList<SchemaStatement> triggers{
        ifNotExists(whenTrigger("income_duplicate_validate_insert", "BEFORE INSERT",
                                "income_record_extensions",
                                "NEW.duplicated_from_transaction_id IS NOT NULL",
                                duplicateTargetInvalid(), "income_duplicate_target_invalid")),
        ifNotExists(whenTrigger(
            "income_duplicate_validate_update",
            "BEFORE UPDATE OF duplicated_from_transaction_id, entry_kind, portfolio_id",
            "income_record_extensions", "NEW.duplicated_from_transaction_id IS NOT NULL",
            duplicateTargetInvalid(), "income_duplicate_target_invalid")),
        // The adjustment is an accommodation adjustment or refund of an accommodation original,
        // both on the row's stay, property and currency, and the night lies inside that stay.
        ifNotExists(conditionalAbortTrigger(
            QStringLiteral("income_adjustment_nightly_validate_insert"),
            QStringLiteral("BEFORE INSERT"), QStringLiteral("income_adjustment_nightly_values"),
            QStringLiteral(
                "NOT EXISTS (SELECT 1 FROM income_transactions a JOIN income_record_extensions "
                "ax ON ax.income_transaction_id = a.id JOIN income_transactions o ON o.id = "
                "ax.adjusts_transaction_id JOIN stays s ON s.id = NEW.original_stay_id WHERE a.id "
                "= NEW.adjustment_transaction_id AND ax.entry_kind IN ('adjustment', 'refund') AND "
                "a.component_kind = 'accommodation' AND o.component_kind = 'accommodation' AND "
                "a.stay_id = NEW.original_stay_id AND o.stay_id = NEW.original_stay_id AND "
                "a.property_id = NEW.property_id AND o.property_id = NEW.property_id AND "
                "a.currency_code = NEW.currency_code AND o.currency_code = NEW.currency_code AND "
                "NEW.local_date >= s.check_in_date AND NEW.local_date < s.check_out_date)"),
            QStringLiteral("income_adjustment_nightly_target_invalid"))),
        ifNotExists(alwaysAbortTrigger(QStringLiteral("income_adjustment_nightly_reject_update"),
                                       QStringLiteral("UPDATE"),
                                       QStringLiteral("income_adjustment_nightly_values"),
                                       QStringLiteral("income_adjustment_nightly_immutable"))),
        ifNotExists(alwaysAbortTrigger(QStringLiteral("income_adjustment_nightly_reject_delete"),
                                       QStringLiteral("DELETE"),
                                       QStringLiteral("income_adjustment_nightly_values"),
                                       QStringLiteral("income_adjustment_nightly_immutable"))),
    };
    return triggers;
}

SchemaStatement incomeOperationReceiptsTable() {
    return {QStringLiteral("income_operation_receipts"),
            QStringLiteral("income_operation_receipts"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS income_operation_receipts (idempotency_key_hash TEXT "
                "NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON "
                "DELETE RESTRICT, manual_entry_group_id TEXT NOT NULL, operation_kind TEXT NOT "
                "NULL, preview_fingerprint TEXT NOT NULL, result_revision INTEGER NOT NULL, "
                "correlation_id TEXT NOT NULL, created_at TEXT NOT NULL, CHECK "
                "(length(idempotency_key_hash) = 64 AND idempotency_key_hash = "
                "lower(idempotency_key_hash)), CHECK (length(manual_entry_group_id) = 36), CHECK "
                "(operation_kind IN ('edit', 'archive', 'restore')), CHECK "
                "(length(preview_fingerprint) = 64 AND preview_fingerprint = "
                "lower(preview_fingerprint)), CHECK (result_revision >= 1), CHECK "
                "(length(correlation_id) = 36), ") +
                instantCheck("created_at") + u')'};
}

SchemaStatement incomeOperationReceiptsGroupIndex() {
    return index("income_operation_receipts_group", "income_operation_receipts",
                 "CREATE INDEX IF NOT EXISTS income_operation_receipts_group ON "
                 "income_operation_receipts (portfolio_id, manual_entry_group_id, created_at)");
}

const QList<SchemaStatement>& incomeOperationReceiptTriggers() {
    static const QList<SchemaStatement> triggers{
        ifNotExists(alwaysAbortTrigger(QStringLiteral("income_operation_receipts_reject_update"),
                                       QStringLiteral("UPDATE"),
                                       QStringLiteral("income_operation_receipts"),
                                       QStringLiteral("income_operation_receipt_immutable"))),
        ifNotExists(alwaysAbortTrigger(QStringLiteral("income_operation_receipts_reject_delete"),
                                       QStringLiteral("DELETE"),
                                       QStringLiteral("income_operation_receipts"),
                                       QStringLiteral("income_operation_receipt_immutable"))),
    };
    return triggers;
}

SchemaStatement incomeFeePreferencesTable() {
    return {QStringLiteral("income_fee_preferences"), QStringLiteral("income_fee_preferences"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS income_fee_preferences (portfolio_id TEXT NOT NULL "
                "REFERENCES portfolios(id), property_id TEXT NOT NULL REFERENCES properties(id), "
                "platform_id TEXT NOT NULL, booked_from TEXT NOT NULL, rate_percent TEXT NOT "
                "NULL, updated_at TEXT NOT NULL, PRIMARY KEY (portfolio_id, property_id, "
                "platform_id, booked_from))")};
}

SchemaStatement incomeFeeSchedulesTable() {
    return {QStringLiteral("income_fee_schedules"), QStringLiteral("income_fee_schedules"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS income_fee_schedules (portfolio_id TEXT NOT NULL "
                "REFERENCES portfolios(id), property_id TEXT NOT NULL REFERENCES properties(id), "
                "platform_id TEXT NOT NULL REFERENCES property_listing_platforms(id), "
                "schedule_json TEXT NOT NULL CHECK(json_valid(schedule_json)), updated_at TEXT "
                "NOT NULL, PRIMARY KEY(portfolio_id, property_id, platform_id))")};
}

QString feeBreakdownImportReplacement() {
    // A net payout may stand for a row of another batch's earnings: its breakdown names this
    // batch and row, and payout, gross and fee agree with the transaction.
    return QStringLiteral(
        "AND i.source_kind = 'import' AND (i.import_link_key = NEW.batch_id OR EXISTS (SELECT 1 "
        "FROM income_record_extensions px JOIN import_rows pr ON pr.id = NEW.row_id WHERE "
        "px.income_transaction_id = i.id AND px.portfolio_id = i.portfolio_id AND "
        "px.financial_treatment_id = 'net_rental_payout' AND pr.batch_id = NEW.batch_id AND "
        "pr.property_id = i.property_id AND json_valid(px.payout_breakdown_json) AND "
        "json_extract(px.payout_breakdown_json, '$.version') = 1 AND "
        "json_extract(px.payout_breakdown_json, '$.import_batch_id') = NEW.batch_id AND "
        "json_extract(px.payout_breakdown_json, '$.import_row_fingerprint') = pr.row_fingerprint "
        "AND json_extract(px.payout_breakdown_json, '$.payout_minor') = i.amount_minor AND "
        "json_extract(px.payout_breakdown_json, '$.currency') = i.currency_code AND "
        "json_extract(px.payout_breakdown_json, '$.gross_minor') - "
        "json_extract(px.payout_breakdown_json, '$.fee_minor') = i.amount_minor)) ");
}

std::expected<void, PersistenceError> createIncomeIndexes(sqlite::Connection& connection) {
    return run(connection, incomeIndexes());
}

std::expected<void, PersistenceError> createIncomeTriggers(sqlite::Connection& connection) {
    return run(connection, incomeTriggers());
}

std::expected<void, PersistenceError> applyManualIncomePersistenceMigration(
    sqlite::Connection& connection) {
    auto stayColumns = columnNames(connection, stayExtensions);
    if (!stayColumns) {
        return std::unexpected(stayColumns.error());
    }
    auto incomeColumns = columnNames(connection, incomeExtensions);
    if (!incomeColumns) {
        return std::unexpected(incomeColumns.error());
    }
    if (stayColumns->isEmpty() || incomeColumns->isEmpty()) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("manual_income_migration_source"))));
    }
    QStringList statements =
        missingColumnStatements(stayExtensions, *stayColumns, manualStayExtensionColumns());
    statements << missingColumnStatements(incomeExtensions, *incomeColumns,
                                          manualIncomeExtensionColumns());
    statements
        << QStringLiteral(
               "INSERT OR IGNORE INTO stay_record_extensions (stay_id, portfolio_id, notes, "
               "reference_label, authority_revision, updated_at, lifecycle_state, "
               "external_reference) SELECT s.id, s.portfolio_id, NULL, NULL, 1, s.updated_at, "
               "'review_required', NULL FROM stays s")
        << QStringLiteral(
               "UPDATE stay_record_extensions SET external_reference = reference_label WHERE "
               "external_reference IS NULL AND reference_label IS NOT NULL")
        << QStringLiteral(
               "INSERT OR IGNORE INTO income_record_extensions (income_transaction_id, "
               "portfolio_id, entry_kind, adjusts_transaction_id, notes, reference_label, "
               "authority_revision, updated_at, financial_treatment_id) SELECT i.id, "
               "i.portfolio_id, 'standard', NULL, NULL, NULL, 1, i.updated_at, %1 FROM "
               "income_transactions i")
               .arg(treatmentByComponent)
        << QStringLiteral(
               "UPDATE income_record_extensions SET financial_treatment_id = (SELECT %1 FROM "
               "income_transactions i WHERE i.id = income_record_extensions.income_transaction_id) "
               "WHERE financial_treatment_id = 'unknown_review_required' AND EXISTS (SELECT 1 FROM "
               "income_transactions i WHERE i.id = income_record_extensions.income_transaction_id)")
               .arg(treatmentByComponent)
        << QStringLiteral(
               "UPDATE income_record_extensions SET external_reference = reference_label WHERE "
               "external_reference IS NULL AND reference_label IS NOT NULL");
    for (const SchemaStatement& manualIndex : manualIncomeIndexes()) {
        statements << manualIndex.sql;
    }
    return run(connection, statements);
}

std::expected<void, PersistenceError> applyIncomeAdjustmentPersistenceMigration(
    sqlite::Connection& connection) {
    auto columns = columnNames(connection, incomeExtensions);
    if (!columns) {
        return std::unexpected(columns.error());
    }
    if (columns->isEmpty()) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("income_adjustment_migration_source"))));
    }
    QStringList statements;
    if (!columns->contains(QStringLiteral("duplicated_from_transaction_id"))) {
        statements << QStringLiteral("ALTER TABLE income_record_extensions ADD COLUMN ") +
                          duplicatedFromTransactionColumnDefinition();
    }
    statements << incomeAdjustmentNightlyValuesTable().sql
               << incomeAdjustmentNightlyByOriginalStayIndex().sql;
    for (const SchemaStatement& trigger : incomeAdjustmentTriggers()) {
        statements << trigger.sql;
    }
    return run(connection, statements);
}

std::expected<void, PersistenceError> applyIncomeLifecyclePersistenceMigration(
    sqlite::Connection& connection) {
    QStringList statements{
        QStringLiteral("DROP TRIGGER IF EXISTS stays_immutable_identity"),
        staysImmutableIdentityTrigger().sql,
        QStringLiteral("DROP TRIGGER IF EXISTS income_transactions_immutable_history"),
        incomeTransactionsImmutableHistoryTrigger().sql,
        incomeOperationReceiptsTable().sql,
        incomeOperationReceiptsGroupIndex().sql,
    };
    for (const SchemaStatement& trigger : incomeOperationReceiptTriggers()) {
        statements << trigger.sql;
    }
    return run(connection, statements);
}

std::expected<void, PersistenceError> applyIncomeNetPayoutMigration(
    sqlite::Connection& connection) {
    auto tableSql = storedSql(connection, QStringLiteral("table"), incomeExtensions);
    if (!tableSql) {
        return std::unexpected(tableSql.error());
    }
    const QString current = tableSql->value_or(QString());
    if (current.contains(QStringLiteral("'net_rental_payout'"))) {
        return {};
    }
    const QString source = QString::fromLatin1(netPayoutSourceFragment);
    if (!current.contains(source)) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("income_net_payout_source_schema"))));
    }

    // Every index of the table and every trigger that names it is dropped with the old table
    // (or would break the rename) and created again from its stored text afterwards.
    auto collect = connection.query(
        "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND ((type = 'index' "
        "AND tbl_name = ?1) OR (type = 'trigger' AND instr(sql, ?1) > 0)) ORDER BY type, name",
        incomeExtensions);
    if (!collect) {
        return std::unexpected(PersistenceError(std::move(collect.error())));
    }
    struct Dependent {
        QString type;
        QString name;
        QString sql;
    };
    QList<Dependent> dependents;
    auto read = collect->forEach([&dependents](const sqlite::Statement& row) {
        dependents.append({row.columnText(0), row.columnText(1), row.columnText(2)});
    });
    if (!read) {
        return std::unexpected(PersistenceError(std::move(read.error())));
    }

    const QString rebuilt =
        replaceFirst(replaceFirst(current, source, QString::fromLatin1(netPayoutTargetFragment)),
                     incomeExtensions, QStringLiteral("income_record_extensions_v39"));
    QStringList statements{
        rebuilt,
        QStringLiteral(
            "INSERT INTO income_record_extensions_v39 SELECT * FROM income_record_extensions"),
    };
    for (const Dependent& dependent : dependents) {
        if (dependent.type == QStringLiteral("trigger")) {
            statements << QStringLiteral("DROP TRIGGER \"%1\"")
                              .arg(QString(dependent.name).replace(u'"', QStringLiteral("\"\"")));
        }
    }
    statements
        << QStringLiteral("DROP TABLE income_record_extensions")
        << QStringLiteral(
               "ALTER TABLE income_record_extensions_v39 RENAME TO income_record_extensions");
    for (const Dependent& dependent : dependents) {
        statements << dependent.sql;
    }
    if (auto done = run(connection, statements); !done) {
        return done;
    }
    return schema_steps::requireForeignKeysClean(connection,
                                                 QStringLiteral("income_net_payout_foreign_keys"));
}

std::expected<void, PersistenceError> applyIncomeFeeBreakdownMigration(
    sqlite::Connection& connection) {
    auto hasBreakdown =
        hasColumn(connection, incomeExtensions, QStringLiteral("payout_breakdown_json"));
    if (!hasBreakdown) {
        return std::unexpected(hasBreakdown.error());
    }
    QStringList statements;
    if (!*hasBreakdown) {
        statements << QStringLiteral(
            "ALTER TABLE income_record_extensions ADD COLUMN payout_breakdown_json TEXT");
    }
    statements << incomeFeePreferencesTable().sql;
    if (auto done = run(connection, statements); !done) {
        return done;
    }
    const QString trigger = QStringLiteral("import_links_validate_insert");
    auto linkSql = storedSql(connection, QStringLiteral("trigger"), trigger);
    if (!linkSql) {
        return std::unexpected(linkSql.error());
    }
    const QString current = linkSql->value_or(QString());
    const QString fragment = QString::fromLatin1(feeBreakdownImportFragment);
    if (current.contains(fragment)) {
        return replaceTriggerFragment(connection, trigger, fragment,
                                      feeBreakdownImportReplacement(), QString());
    }
    if (!current.isEmpty() && current.contains(feeBreakdownImportReplacement())) {
        return {};
    }
    return std::unexpected(PersistenceError(
        InternalPersistenceError(QStringLiteral("income_fee_import_trigger_unrecognized"))));
}

std::expected<void, PersistenceError> applyIncomeFeeScheduleMigration(
    sqlite::Connection& connection) {
    return run(connection, incomeFeeSchedulesTable().sql);
}

std::expected<void, PersistenceError> applyIncomeBookingMetadataMigration(
    sqlite::Connection& connection) {
    for (const QString& table : {incomeExtensions, stayExtensions}) {
        auto present = hasColumn(connection, table, QStringLiteral("booking_metadata_json"));
        if (!present) {
            return std::unexpected(present.error());
        }
        if (!*present) {
            if (auto done = run(connection, QStringLiteral("ALTER TABLE %1 ADD COLUMN "
                                                           "booking_metadata_json TEXT")
                                                .arg(table));
                !done) {
                return done;
            }
        }
    }
    return {};
}

}  // namespace corvel::data::income_stay_tables
