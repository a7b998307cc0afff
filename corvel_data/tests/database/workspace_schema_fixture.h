#pragma once

#include "corvel_data/database/migration_history_verification.h"
#include "corvel_data/database/migration_registry.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_migration_strategy.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/tests/workspace_rows.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace corvel::data::testing {

inline constexpr char confirmationTriggerSql[] =
    "CREATE TRIGGER recurring_occurrences_validate_confirmation BEFORE UPDATE ON "
    "recurring_expense_occurrences BEGIN SELECT 1; END";

// The smallest schema that satisfies object verification: the five core tables as declared,
// every other table of the registry with just the columns the checks probe, and the probed
// triggers and indexes by name. The later tables' real definitions are not needed to exercise
// the checks.
inline void createVerifiableSchema(sqlite::Connection& connection) {
    namespace tables = core_workspace_tables;
    for (const TableDescriptor* table :
         {&tables::schemaMetadataRows(), &tables::migrationHistoryRows(), &tables::portfolioRows(),
          &tables::portfolioSettingsRows(), &tables::auditEventRows()}) {
        execOrThrow(connection, table->createStatement());
    }
    for (const char* sql :
         {tables::portfoliosOneActiveIndex, tables::auditEventsCorrelationIndex,
          tables::auditEventsPortfolioTimeIndex, tables::auditRepositoryHistoryIndex}) {
        execOrThrow(connection, QString::fromLatin1(sql));
    }
    if (!tables::createAppendOnlyTriggers(connection)) {
        throw std::runtime_error("append-only triggers");
    }

    const QMap<QString, QString> columns{
        {"property_groups", "id"},
        {"date_tags", "id, stable_tag_id, display_name, archived_at"},
        {"property_group_lifecycle_extensions", "property_group_id, notes"},
        {"local_metric_targets", "id, dimension_kind, dimension_key"},
        {"stay_record_extensions",
         "booking_metadata_json, lifecycle_state, manual_source_kind, request_id, "
         "manual_entry_group_id, source_label, external_reference, audit_correlation_id"},
        {"income_record_extensions",
         "booking_metadata_json, financial_treatment_id, manual_source_kind, request_id, "
         "manual_entry_group_id, source_label, external_reference, audit_correlation_id, "
         "duplicated_from_transaction_id"},
        {"income_adjustment_nightly_values",
         "id, adjustment_transaction_id, original_stay_id, property_id, local_date, "
         "amount_minor, currency_code, provenance_state, provenance_version, "
         "calculation_version, remainder_policy, remainder_rank, source_key, created_at"},
        {"income_operation_receipts",
         "idempotency_key_hash, portfolio_id, manual_entry_group_id, operation_kind, "
         "preview_fingerprint, result_revision, correlation_id, created_at"},
        {"rented_night_override_versions",
         "id, portfolio_id, property_id, service_start_date, service_end_date, "
         "override_version, predecessor_id, override_state, override_night_count, reason, "
         "professional_note, derived_night_count, denominator_night_count, calculation_version, "
         "derivation_fingerprint, idempotency_key_hash, request_fingerprint, correlation_id, "
         "confirmed_at"},
        {"property_listing_platforms",
         "id, portfolio_id, property_id, platform_key, display_label, is_custom, version, "
         "created_at, updated_at, archived_at"},
        {"recurring_expense_occurrence_drafts",
         "occurrence_id, portfolio_id, version, fingerprint, expense_date, category_id, "
         "amount_minor, currency_code, treatment_suggestion, documentation_expectation, "
         "service_start_date, service_end_date, target_kind, target_ref_id, "
         "target_snapshot_json, membership_property_ids_json, allocation_state, "
         "allocation_method, allocation_method_version, allocation_inputs_json, vendor_label, "
         "notes, created_at, updated_at, finalized_at"},
        {"recurring_expense_occurrences",
         "id, portfolio_id, membership_property_ids_json CHECK "
         "(json_valid(membership_property_ids_json))"},
        {"dashboard_scope_defaults",
         "portfolio_id, scope_kind, dashboard_id, version, created_at, updated_at"},
        {"counterparty_directory_entries",
         "id, portfolio_id, display_name, normalized_name, kind, applicability_kind, "
         "target_ref_id, version, provenance, created_at, updated_at, archived_at"},
        {"counterparty_selected_properties", "counterparty_id, property_id"},
        {"tax_organization_checklist_items", "id"},
        {"tax_organization_checklist_item_versions", "item_id"},
        {"tax_organization_notes", "id"},
        {"tax_organization_note_versions", "note_id"},
        {"expense_categories",
         "id TEXT PRIMARY KEY, portfolio_id TEXT NOT NULL REFERENCES portfolios (id) ON DELETE "
         "RESTRICT, origin TEXT NOT NULL, built_in_key TEXT, display_name TEXT NOT NULL, "
         "display_order INTEGER NOT NULL, receipt_expectation TEXT NOT NULL, "
         "allowed_treatments_json TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
         "NULL, archived_at TEXT"},
    };
    QSet<QString> created{"schema_metadata", "migration_history", "portfolios",
                          "portfolio_settings", "audit_events"};
    for (const PortfolioMigrationDescriptor& descriptor : portfolioMigrationRegistry()) {
        for (const QString& table : descriptor.tables()) {
            if (created.contains(table)) {
                continue;
            }
            created.insert(table);
            execOrThrow(connection, QStringLiteral("CREATE TABLE %1 (%2)")
                                        .arg(table, columns.value(table, QStringLiteral("id"))));
        }
    }

    const auto trigger = [&connection](const char* name, const char* table,
                                       const char* body = "SELECT 1;") {
        execOrThrow(connection,
                    QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 BEGIN %3 END")
                        .arg(QLatin1String(name), QLatin1String(table), QLatin1String(body)));
    };
    for (const char* name : {"properties_reject_delete",
                             "property_group_memberships_reject_delete",
                             "income_duplicate_validate_insert",
                             "income_duplicate_validate_update",
                             "income_adjustment_nightly_validate_insert",
                             "income_adjustment_nightly_reject_update",
                             "income_adjustment_nightly_reject_delete",
                             "income_operation_receipts_reject_update",
                             "income_operation_receipts_reject_delete",
                             "rented_night_override_reject_update",
                             "rented_night_override_reject_delete",
                             "property_listing_platforms_current_list",
                             "property_listing_platforms_one_current_key",
                             "property_listing_platforms_one_current_custom_label",
                             "property_listing_platforms_validate_insert",
                             "property_listing_platforms_label_validate_insert",
                             "property_listing_platforms_label_validate_update",
                             "property_listing_platforms_immutable_identity",
                             "property_listing_platforms_reject_delete",
                             "recurring_occurrence_drafts_validate_insert",
                             "recurring_occurrence_drafts_immutable_identity",
                             "recurring_occurrence_drafts_validate_edit",
                             "recurring_occurrence_drafts_validate_finalize",
                             "recurring_occurrence_drafts_finalized_immutable",
                             "recurring_occurrence_drafts_reject_delete",
                             "recurring_occurrences_validate_unskip",
                             "dashboard_scope_defaults_dashboard",
                             "dashboard_scope_defaults_validate_insert",
                             "dashboard_scope_defaults_validate_update",
                             "counterparty_directory_active_kind",
                             "counterparty_directory_validate_insert",
                             "counterparty_directory_validate_update",
                             "counterparty_category_same_portfolio",
                             "counterparty_property_same_portfolio",
                             "counterparty_reference_validate_insert",
                             "counterparty_reference_identity_immutable",
                             "tax_organization_builtin_identity",
                             "tax_organization_note_identity",
                             "tax_organization_checklist_version_reject_update",
                             "tax_organization_checklist_version_reject_delete",
                             "tax_organization_note_version_reject_update",
                             "tax_organization_note_version_reject_delete",
                             "tax_organization_checklist_scope_insert",
                             "tax_organization_note_scope_insert"}) {
        trigger(name, "properties");
    }
    execOrThrow(connection,
                "CREATE TRIGGER date_tags_immutable_history BEFORE UPDATE ON date_tags BEGIN "
                "SELECT CASE WHEN NEW.stable_tag_id <> OLD.stable_tag_id OR OLD.archived_at IS "
                "NOT NULL OR NEW.display_name <> OLD.display_name THEN RAISE(ABORT, "
                "'date_tag_history_immutable') END; END");
    trigger("allocation_membership_snapshots_validate_insert", "allocation_membership_snapshots",
            "SELECT 'retainedShared';");
    trigger("stays_immutable_identity", "stays");
    trigger("income_transactions_immutable_history", "income_transactions");
    execOrThrow(connection, QString::fromLatin1(confirmationTriggerSql));
}

// Creates the verifiable schema with its metadata row and fresh history, refuses a newer file
// the way the real strategy does, and upgrades by steps that change no schema: each records its
// history row, metadata and user version inside its own transaction, between the two boundary
// notifications.
class VerifiableSchemaStrategy : public PortfolioMigrationStrategy {
public:
    int createCalls = 0;
    int upgradeCalls = 0;

    std::expected<void, PersistenceError> onCreate(PortfolioDatabase& database) override {
        ++createCalls;
        auto& connection = database.connection();
        createVerifiableSchema(connection);
        const QString now = canonicalInstant(database.now());
        if (auto inserted = connection.run(
                "INSERT INTO schema_metadata (singleton_id, schema_version, contract_version, "
                "migration_checksum, created_at, updated_at) VALUES (1, 61, '1.0.0', ?, ?, ?)",
                attachmentMetadataConstraintsMigrationChecksum(), now, now);
            !inserted) {
            return std::unexpected(PersistenceError(inserted.error()));
        }
        if (auto history = recordFreshMigrationHistory(connection, database.now()); !history) {
            return history;
        }
        if (auto stored = connection.setUserVersion(portfolioSchemaVersion); !stored) {
            return std::unexpected(PersistenceError(stored.error()));
        }
        return {};
    }

    std::expected<void, PersistenceError> onUpgrade(PortfolioDatabase& database, int from,
                                                    int to) override {
        ++upgradeCalls;
        if (to < from) {
            return std::unexpected(PersistenceError(UnsupportedPortfolioSchema()));
        }
        if (from < 1) {
            return std::unexpected(PersistenceError(
                CorruptPortfolioMetadata(QStringLiteral("migration_chain_missing"))));
        }
        auto& connection = database.connection();
        for (int step = from + 1; step <= to; ++step) {
            if (auto notified =
                    database.notifyMigrationBoundary(step, MigrationBoundaryPhase::beforeApply);
                !notified) {
                return notified;
            }
            const PortfolioMigrationDescriptor entry = migrationForVersion(step).value();
            const QString now = canonicalInstant(database.now());
            auto transaction = connection.beginTransaction();
            if (!transaction) {
                return std::unexpected(PersistenceError(transaction.error()));
            }
            auto recorded = connection.run(
                "INSERT INTO migration_history (migration_id, predecessor_id, checksum, "
                "applied_at, compatibility_note) VALUES (?, ?, ?, ?, ?)",
                entry.migrationId(), entry.predecessorId(), entry.checksum(), now,
                entry.compatibilityNote());
            if (!recorded) {
                return std::unexpected(PersistenceError(recorded.error()));
            }
            auto updated = connection.run(
                "UPDATE schema_metadata SET schema_version = ?, migration_checksum = ?, "
                "updated_at = ? WHERE singleton_id = 1",
                step, entry.checksum(), now);
            if (!updated) {
                return std::unexpected(PersistenceError(updated.error()));
            }
            if (auto stored = connection.setUserVersion(step); !stored) {
                return std::unexpected(PersistenceError(stored.error()));
            }
            if (auto committed = transaction->commit(); !committed) {
                return std::unexpected(PersistenceError(committed.error()));
            }
            if (auto notified =
                    database.notifyMigrationBoundary(step, MigrationBoundaryPhase::afterApply);
                !notified) {
                return notified;
            }
        }
        return {};
    }

    std::expected<void, PersistenceError> beforeOpen(PortfolioDatabase& database) override {
        if (auto done =
                database.connection().exec("PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000");
            !done) {
            return std::unexpected(PersistenceError(done.error()));
        }
        return {};
    }

    QString recurringConfirmationTriggerSql() const override {
        return QString::fromLatin1(confirmationTriggerSql);
    }
};

}  // namespace corvel::data::testing
