#include "corvel_data/database/migration_object_verification.h"

#include "corvel_data/database/migration_registry.h"
#include "corvel_data/sqlite/connection.h"

#include <QSet>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace corvel::data {

namespace {

// Each probe answers a value or the SQLite error that stopped it; a failed check becomes the
// check's own reason code.
class ObjectProbe {
public:
    explicit ObjectProbe(sqlite::Connection& connection) : connection_(connection) {}

    std::expected<QSet<QString>, PersistenceError> tableNames() {
        auto statement = connection_.query(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> "
            "'sqlite_'");
        if (!statement) {
            return std::unexpected(PersistenceError(std::move(statement.error())));
        }
        QSet<QString> names;
        auto read = statement->forEach(
            [&names](const sqlite::Statement& row) { names.insert(row.columnText(0)); });
        if (!read) {
            return std::unexpected(PersistenceError(std::move(read.error())));
        }
        return names;
    }

    std::expected<bool, PersistenceError> hasColumns(const char* table,
                                                     std::initializer_list<const char*> columns) {
        auto statement = connection_.query("SELECT name FROM pragma_table_info(?)", table);
        if (!statement) {
            return std::unexpected(PersistenceError(std::move(statement.error())));
        }
        QSet<QString> present;
        auto read = statement->forEach(
            [&present](const sqlite::Statement& row) { present.insert(row.columnText(0)); });
        if (!read) {
            return std::unexpected(PersistenceError(std::move(read.error())));
        }
        for (const char* column : columns) {
            if (!present.contains(QString::fromLatin1(column))) {
                return false;
            }
        }
        return true;
    }

    std::expected<std::int64_t, PersistenceError> count(QByteArrayView sql,
                                                        const char* argument = nullptr) {
        auto value = argument == nullptr ? connection_.scalar<std::int64_t>(sql)
                                         : connection_.scalar<std::int64_t>(sql, argument);
        if (!value) {
            return std::unexpected(PersistenceError(std::move(value.error())));
        }
        return value->value_or(0);
    }

    std::expected<std::int64_t, PersistenceError> objectCount(const char* name) {
        return count("SELECT count(*) FROM sqlite_master WHERE name = ?", name);
    }

    std::expected<bool, PersistenceError> allExist(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            auto found = objectCount(name);
            if (!found) {
                return std::unexpected(found.error());
            }
            if (*found == 0) {
                return false;
            }
        }
        return true;
    }

    // The stored SQL of the named object; nullopt when there is no such object (or it has no
    // SQL text).
    std::expected<std::optional<QString>, PersistenceError> storedSql(const char* name,
                                                                      const char* type) {
        auto value = connection_.scalar<QString>(
            "SELECT sql FROM sqlite_master WHERE name = ? AND type = ?", name, type);
        if (!value) {
            return std::unexpected(PersistenceError(std::move(value.error())));
        }
        return *value;
    }

    std::expected<bool, PersistenceError> foreignKeysClean() {
        auto statement = connection_.prepare("PRAGMA foreign_key_check");
        if (!statement) {
            return std::unexpected(PersistenceError(std::move(statement.error())));
        }
        auto stepped = statement->step();
        if (!stepped) {
            return std::unexpected(PersistenceError(std::move(stepped.error())));
        }
        return *stepped == sqlite::StepResult::Done;
    }

private:
    sqlite::Connection& connection_;
};

std::unexpected<PersistenceError> corruptObject(const QString& code) {
    return std::unexpected(PersistenceError(CorruptPortfolioMetadata(code)));
}

// Turns a probe's answer into "continue" or the check's code.
#define CORVEL_REQUIRE(probe, code)                     \
    do {                                                \
        auto answer = (probe);                          \
        if (!answer) {                                  \
            return std::unexpected(answer.error());     \
        }                                               \
        if (!*answer) {                                 \
            return corruptObject(QStringLiteral(code)); \
        }                                               \
    } while (false)

#define CORVEL_REQUIRE_NONE(probe, code)                \
    do {                                                \
        auto answer = (probe);                          \
        if (!answer) {                                  \
            return std::unexpected(answer.error());     \
        }                                               \
        if (*answer != 0) {                             \
            return corruptObject(QStringLiteral(code)); \
        }                                               \
    } while (false)

std::expected<bool, PersistenceError> sqlContainsAll(
    const std::expected<std::optional<QString>, PersistenceError>& sql,
    std::initializer_list<const char*> fragments) {
    if (!sql) {
        return std::unexpected(sql.error());
    }
    if (!sql->has_value()) {
        return false;
    }
    for (const char* fragment : fragments) {
        if (!(*sql)->contains(QString::fromLatin1(fragment))) {
            return false;
        }
    }
    return true;
}

std::expected<bool, PersistenceError> sqlContainsNone(
    const std::expected<std::optional<QString>, PersistenceError>& sql, const char* fragment) {
    if (!sql) {
        return std::unexpected(sql.error());
    }
    return sql->has_value() && !(*sql)->contains(QString::fromLatin1(fragment));
}

}  // namespace

std::expected<void, PersistenceError> verifyPortfolioMigrationObjects(
    sqlite::Connection& connection, QStringView recurringConfirmationTriggerSql) {
    ObjectProbe probe(connection);

    auto tables = probe.tableNames();
    if (!tables) {
        return std::unexpected(tables.error());
    }
    for (const PortfolioMigrationDescriptor& descriptor : portfolioMigrationRegistry()) {
        for (const QString& table : descriptor.tables()) {
            if (!tables->contains(table)) {
                return corruptObject(descriptor.verificationId() + QStringLiteral("_table"));
            }
        }
    }

    CORVEL_REQUIRE(probe.count("SELECT count(*) = 1 FROM pragma_table_info("
                               "'property_group_lifecycle_extensions') WHERE name = 'notes'"),
                   "MIG-VERIFY-0013_notes_column");
    CORVEL_REQUIRE_NONE(probe.count("SELECT count(*) FROM property_groups g WHERE NOT EXISTS ("
                                    "SELECT 1 FROM property_group_lifecycle_extensions e WHERE "
                                    "e.property_group_id = g.id)"),
                        "MIG-VERIFY-0013_group_extension");
    {
        auto guards = probe.allExist(
            {"properties_reject_delete", "property_group_memberships_reject_delete"});
        auto removed = probe.objectCount("property_groups_reject_delete");
        if (!guards) {
            return std::unexpected(guards.error());
        }
        if (!removed) {
            return std::unexpected(removed.error());
        }
        if (!*guards || *removed != 0) {
            return corruptObject(QStringLiteral("MIG-VERIFY-0013_delete_guards"));
        }
    }
    {
        auto present = probe.objectCount("date_tags_immutable_history");
        if (!present) {
            return std::unexpected(present.error());
        }
        if (*present != 1) {
            return corruptObject(QStringLiteral("MIG-VERIFY-0014_trigger_missing"));
        }
        CORVEL_REQUIRE(
            sqlContainsAll(probe.storedSql("date_tags_immutable_history", "trigger"),
                           {"NEW.stable_tag_id <> OLD.stable_tag_id", "OLD.archived_at IS NOT NULL",
                            "NEW.display_name <> OLD.display_name"}),
            "MIG-VERIFY-0014_trigger_content");
    }
    CORVEL_REQUIRE(probe.hasColumns("local_metric_targets", {"dimension_kind", "dimension_key"}),
                   "MIG-VERIFY-0015_columns");
    CORVEL_REQUIRE(probe.hasColumns("stay_record_extensions",
                                    {"booking_metadata_json", "lifecycle_state",
                                     "manual_source_kind", "request_id", "manual_entry_group_id",
                                     "source_label", "external_reference", "audit_correlation_id"}),
                   "MIG-VERIFY-0017_columns");
    CORVEL_REQUIRE(probe.hasColumns("income_record_extensions",
                                    {"booking_metadata_json", "financial_treatment_id",
                                     "manual_source_kind", "request_id", "manual_entry_group_id",
                                     "source_label", "external_reference", "audit_correlation_id"}),
                   "MIG-VERIFY-0017_columns");
    CORVEL_REQUIRE(probe.hasColumns("income_record_extensions", {"duplicated_from_transaction_id"}),
                   "MIG-VERIFY-0018_duplicate_column");
    CORVEL_REQUIRE(
        probe.hasColumns("income_adjustment_nightly_values",
                         {"id", "adjustment_transaction_id", "original_stay_id", "property_id",
                          "local_date", "amount_minor", "currency_code", "provenance_state",
                          "provenance_version", "calculation_version", "remainder_policy",
                          "remainder_rank", "source_key", "created_at"}),
        "MIG-VERIFY-0018_nightly_columns");
    CORVEL_REQUIRE(
        probe.allExist({"income_duplicate_validate_insert", "income_duplicate_validate_update",
                        "income_adjustment_nightly_validate_insert",
                        "income_adjustment_nightly_reject_update",
                        "income_adjustment_nightly_reject_delete"}),
        "MIG-VERIFY-0018_triggers");
    CORVEL_REQUIRE(
        probe.hasColumns(
            "income_operation_receipts",
            {"idempotency_key_hash", "portfolio_id", "manual_entry_group_id", "operation_kind",
             "preview_fingerprint", "result_revision", "correlation_id", "created_at"}),
        "MIG-VERIFY-0019_receipt_columns");
    CORVEL_REQUIRE(probe.allExist({"income_operation_receipts_reject_update",
                                   "income_operation_receipts_reject_delete"}),
                   "MIG-VERIFY-0019_triggers");
    CORVEL_REQUIRE(
        probe.hasColumns(
            "rented_night_override_versions",
            {"id", "portfolio_id", "property_id", "service_start_date", "service_end_date",
             "override_version", "predecessor_id", "override_state", "override_night_count",
             "reason", "professional_note", "derived_night_count", "denominator_night_count",
             "calculation_version", "derivation_fingerprint", "idempotency_key_hash",
             "request_fingerprint", "correlation_id", "confirmed_at"}),
        "MIG-VERIFY-0020_columns");
    CORVEL_REQUIRE(probe.allExist({"rented_night_override_reject_update",
                                   "rented_night_override_reject_delete"}),
                   "MIG-VERIFY-0020_triggers");
    CORVEL_REQUIRE(
        probe.hasColumns("property_listing_platforms",
                         {"id", "portfolio_id", "property_id", "platform_key", "display_label",
                          "is_custom", "version", "created_at", "updated_at", "archived_at"}),
        "MIG-VERIFY-0021_columns");
    CORVEL_REQUIRE(probe.allExist({"property_listing_platforms_current_list",
                                   "property_listing_platforms_one_current_key",
                                   "property_listing_platforms_one_current_custom_label",
                                   "property_listing_platforms_validate_insert",
                                   "property_listing_platforms_label_validate_insert",
                                   "property_listing_platforms_label_validate_update",
                                   "property_listing_platforms_immutable_identity",
                                   "property_listing_platforms_reject_delete"}),
                   "MIG-VERIFY-0021_objects");
    CORVEL_REQUIRE(sqlContainsAll(probe.storedSql("allocation_membership_snapshots_validate_insert",
                                                  "trigger"),
                                  {"retainedShared"}),
                   "MIG-VERIFY-0022_trigger");
    CORVEL_REQUIRE(sqlContainsNone(probe.storedSql("stays_immutable_identity", "trigger"),
                                   "NEW.property_id <> OLD.property_id"),
                   "MIG-VERIFY-0019_controlled_edit_triggers");
    CORVEL_REQUIRE(
        sqlContainsNone(probe.storedSql("income_transactions_immutable_history", "trigger"),
                        "NEW.property_id <> OLD.property_id"),
        "MIG-VERIFY-0019_controlled_edit_triggers");
    CORVEL_REQUIRE(
        probe.hasColumns("recurring_expense_occurrence_drafts", {"occurrence_id",
                                                                 "portfolio_id",
                                                                 "version",
                                                                 "fingerprint",
                                                                 "expense_date",
                                                                 "category_id",
                                                                 "amount_minor",
                                                                 "currency_code",
                                                                 "treatment_suggestion",
                                                                 "documentation_expectation",
                                                                 "service_start_date",
                                                                 "service_end_date",
                                                                 "target_kind",
                                                                 "target_ref_id",
                                                                 "target_snapshot_json",
                                                                 "membership_property_ids_json",
                                                                 "allocation_state",
                                                                 "allocation_method",
                                                                 "allocation_method_version",
                                                                 "allocation_inputs_json",
                                                                 "vendor_label",
                                                                 "notes",
                                                                 "created_at",
                                                                 "updated_at",
                                                                 "finalized_at"}),
        "MIG-VERIFY-0026_columns");
    CORVEL_REQUIRE(probe.allExist({"recurring_occurrence_drafts_validate_insert",
                                   "recurring_occurrence_drafts_immutable_identity",
                                   "recurring_occurrence_drafts_validate_edit",
                                   "recurring_occurrence_drafts_validate_finalize",
                                   "recurring_occurrence_drafts_finalized_immutable",
                                   "recurring_occurrence_drafts_reject_delete",
                                   "recurring_occurrences_validate_unskip"}),
                   "MIG-VERIFY-0026_triggers");
    CORVEL_REQUIRE_NONE(
        probe.count("SELECT count(*) FROM recurring_expense_occurrences o WHERE NOT EXISTS ("
                    "SELECT 1 FROM recurring_expense_occurrence_drafts d WHERE d.occurrence_id = "
                    "o.id AND d.portfolio_id = o.portfolio_id)"),
        "MIG-VERIFY-0026_cardinality");
    CORVEL_REQUIRE(
        probe.hasColumns("dashboard_scope_defaults", {"portfolio_id", "scope_kind", "dashboard_id",
                                                      "version", "created_at", "updated_at"}),
        "MIG-VERIFY-0031_columns");
    CORVEL_REQUIRE(probe.allExist({"dashboard_scope_defaults_dashboard",
                                   "dashboard_scope_defaults_validate_insert",
                                   "dashboard_scope_defaults_validate_update"}),
                   "MIG-VERIFY-0031_objects");
    CORVEL_REQUIRE(sqlContainsAll(probe.storedSql("recurring_expense_occurrences", "table"),
                                  {"json_valid(membership_property_ids_json)"}),
                   "MIG-VERIFY-0026_source_membership");
    CORVEL_REQUIRE(probe.hasColumns("counterparty_directory_entries",
                                    {"id", "portfolio_id", "display_name", "normalized_name",
                                     "kind", "applicability_kind", "target_ref_id", "version",
                                     "provenance", "created_at", "updated_at", "archived_at"}),
                   "MIG-VERIFY-0032_columns");
    CORVEL_REQUIRE(
        probe.allExist(
            {"counterparty_directory_active_kind", "counterparty_directory_validate_insert",
             "counterparty_directory_validate_update", "counterparty_category_same_portfolio",
             "counterparty_property_same_portfolio", "counterparty_reference_validate_insert",
             "counterparty_reference_identity_immutable"}),
        "MIG-VERIFY-0032_objects");
    CORVEL_REQUIRE_NONE(
        probe.count("SELECT count(*) FROM counterparty_directory_entries e WHERE "
                    "e.applicability_kind = 'selected_properties' AND NOT EXISTS (SELECT 1 FROM "
                    "counterparty_selected_properties s WHERE s.counterparty_id = e.id)"),
        "MIG-VERIFY-0032_scope_cardinality");
    CORVEL_REQUIRE(
        probe.allExist({"tax_organization_builtin_identity", "tax_organization_note_identity",
                        "tax_organization_checklist_version_reject_update",
                        "tax_organization_checklist_version_reject_delete",
                        "tax_organization_note_version_reject_update",
                        "tax_organization_note_version_reject_delete",
                        "tax_organization_checklist_scope_insert",
                        "tax_organization_note_scope_insert"}),
        "MIG-VERIFY-0033_objects");
    CORVEL_REQUIRE_NONE(
        probe.count("SELECT (SELECT count(*) FROM tax_organization_checklist_items i WHERE NOT "
                    "EXISTS (SELECT 1 FROM tax_organization_checklist_item_versions v WHERE "
                    "v.item_id = i.id)) + (SELECT count(*) FROM tax_organization_notes n WHERE "
                    "NOT EXISTS (SELECT 1 FROM tax_organization_note_versions v WHERE v.note_id "
                    "= n.id))"),
        "MIG-VERIFY-0033_history");
    {
        auto sql = probe.storedSql("recurring_occurrences_validate_confirmation", "trigger");
        if (!sql) {
            return std::unexpected(sql.error());
        }
        if (!sql->has_value() || **sql != recurringConfirmationTriggerSql) {
            return corruptObject(QStringLiteral("MIG-VERIFY-0034_confirmation"));
        }
    }
    CORVEL_REQUIRE(probe.foreignKeysClean(), "migration_foreign_key_check");
    return {};
}

#undef CORVEL_REQUIRE
#undef CORVEL_REQUIRE_NONE

}  // namespace corvel::data
