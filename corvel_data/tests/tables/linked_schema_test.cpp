#include "corvel_data/tests/tables/linked_tables_fixture.h"
#include "corvel_data/tests/workspace_rows.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

// The tables, indexes and triggers of the schema catalog that these groups declare (name, then
// the table an index or trigger sits on).
const QStringList expectedTables{
    "allocation_membership_snapshots",
    "attachment_metadata",
    "attachment_owner_links",
    "attachment_retention_holds",
    "attachment_revisions",
    "building_rental_use_proofs",
    "counterparty_directory_aliases",
    "counterparty_directory_entries",
    "counterparty_eligible_categories",
    "counterparty_references",
    "counterparty_selected_properties",
    "document_candidate_alternatives",
    "document_candidate_fields",
    "document_candidate_idempotency",
    "document_confirmation_batch_decisions",
    "document_confirmation_batch_intents",
    "document_confirmation_batches",
    "document_confirmations",
    "document_extraction_job_checkpoints",
    "document_extraction_jobs",
    "document_local_mappings",
    "document_page_checkpoints",
    "document_pages",
    "document_record_links",
    "document_reminders",
    "document_server_results",
    "expense_building_allocation_basis",
    "expense_property_allocations",
    "mortgage_confirmations",
    "mortgage_obligations",
    "mortgage_operations",
    "mortgage_property_preferences",
    "mortgage_record_revisions",
    "mortgage_records",
    "platform_annual_revisions",
    "platform_annual_sources",
    "recurring_expense_occurrence_drafts",
    "recurring_expense_occurrences",
    "recurring_expense_templates",
    "reimbursement_claim_versions",
    "reimbursement_claims",
    "reimbursement_operations",
    "reimbursement_year_end_checks",
    "rental_use_allocation_results",
    "rental_use_result_source_stays",
    "rented_night_override_versions",
    "shared_building_versions",
    "tax_allocation_reviews",
    "tax_checklist_items",
    "tax_organization_checklist_item_versions",
    "tax_organization_checklist_items",
    "tax_organization_note_versions",
    "tax_organization_notes",
    "tax_year_records",
};

const QStringList expectedIndexes{
    "allocation_membership_snapshots_expense_version|allocation_membership_snapshots",
    "allocation_membership_snapshots_source|allocation_membership_snapshots",
    "attachment_holds_idempotency|attachment_retention_holds",
    "attachment_holds_identity|attachment_retention_holds",
    "attachment_holds_state|attachment_retention_holds",
    "attachment_owner_links_idempotency|attachment_owner_links",
    "attachment_owner_links_identity|attachment_owner_links",
    "attachment_owner_links_owner|attachment_owner_links",
    "attachment_repository_integrity|attachment_metadata",
    "attachment_revisions_idempotency|attachment_revisions",
    "attachment_revisions_normalized_token|attachment_revisions",
    "attachment_revisions_sequence|attachment_revisions",
    "attachment_revisions_source_token|attachment_revisions",
    "attachments_content_hash|attachment_metadata",
    "attachments_document_fingerprint|attachment_metadata",
    "attachments_idempotency|attachment_metadata",
    "attachments_lifecycle|attachment_metadata",
    "attachments_statement_fingerprint|attachment_metadata",
    "counterparty_directory_active_kind|counterparty_directory_entries",
    "counterparty_eligible_category_lookup|counterparty_eligible_categories",
    "counterparty_selected_property_lookup|counterparty_selected_properties",
    "document_candidate_alternatives_reverse|document_candidate_alternatives",
    "document_candidates_page_field|document_candidate_fields",
    "document_candidates_review|document_candidate_fields",
    "document_confirmation_batch_decisions_candidate|document_confirmation_batch_decisions",
    "document_confirmation_batch_intents_record|document_confirmation_batch_intents",
    "document_confirmation_batches_source|document_confirmation_batches",
    "document_confirmations_candidate|document_confirmations",
    "document_confirmations_idempotency|document_confirmations",
    "document_confirmations_unposted|document_confirmations",
    "document_extraction_checkpoint_revision|document_extraction_job_checkpoints",
    "document_jobs_idempotency|document_extraction_jobs",
    "document_jobs_reprocess_lineage|document_extraction_jobs",
    "document_jobs_review_queue|document_extraction_jobs",
    "document_links_confirmation|document_record_links",
    "document_links_idempotency|document_record_links",
    "document_links_record|document_record_links",
    "document_mappings_lookup|document_local_mappings",
    "document_mappings_one_active_source|document_local_mappings",
    "document_page_checkpoint_job|document_page_checkpoints",
    "document_pages_job_index|document_pages",
    "document_reminders_due|document_reminders",
    "document_repository_review|document_extraction_jobs",
    "expense_property_allocations_expense_version|expense_property_allocations",
    "expense_property_allocations_idempotency|expense_property_allocations",
    "expense_property_allocations_property|expense_property_allocations",
    "mortgage_obligations_building|mortgage_obligations",
    "mortgage_records_building|mortgage_records",
    "mortgage_records_property_date|mortgage_records",
    "recurring_occurrence_drafts_portfolio_date|recurring_expense_occurrence_drafts",
    "recurring_occurrences_expense_link|recurring_expense_occurrences",
    "recurring_occurrences_idempotency|recurring_expense_occurrences",
    "recurring_occurrences_status_due|recurring_expense_occurrences",
    "recurring_occurrences_template_due|recurring_expense_occurrences",
    "recurring_templates_category|recurring_expense_templates",
    "recurring_templates_due|recurring_expense_templates",
    "rental_use_results_expense_property_version|rental_use_allocation_results",
    "rental_use_results_idempotency|rental_use_allocation_results",
    "rental_use_results_property_period|rental_use_allocation_results",
    "rental_use_results_use_profile|rental_use_allocation_results",
    "rental_use_source_result_date|rental_use_result_source_stays",
    "rental_use_source_result_night|rental_use_result_source_stays",
    "rental_use_source_stay_date|rental_use_result_source_stays",
    "rented_night_override_scope_latest|rented_night_override_versions",
    "rented_night_override_scope_version|rented_night_override_versions",
    "tax_allocation_reviews_unique|tax_allocation_reviews",
    "tax_checklist_items_unique|tax_checklist_items",
    "tax_organization_builtin_identity|tax_organization_checklist_items",
    "tax_organization_checklist_latest|tax_organization_checklist_item_versions",
    "tax_organization_checklist_scope|tax_organization_checklist_items",
    "tax_organization_note_identity|tax_organization_notes",
    "tax_year_records_unique|tax_year_records",
};

const QStringList expectedTriggers{
    "allocation_membership_snapshots_reject_delete|allocation_membership_snapshots",
    "allocation_membership_snapshots_reject_update|allocation_membership_snapshots",
    "allocation_membership_snapshots_validate_insert|allocation_membership_snapshots",
    "attachment_holds_reject_delete|attachment_retention_holds",
    "attachment_holds_validate_insert|attachment_retention_holds",
    "attachment_holds_validate_update|attachment_retention_holds",
    "attachment_owner_links_reject_delete|attachment_owner_links",
    "attachment_owner_links_validate_insert|attachment_owner_links",
    "attachment_owner_links_validate_update|attachment_owner_links",
    "attachment_revisions_immutable_content|attachment_revisions",
    "attachment_revisions_reject_delete|attachment_revisions",
    "attachment_revisions_validate_insert|attachment_revisions",
    "attachments_reject_delete|attachment_metadata",
    "attachments_validate_storage_update|attachment_metadata",
    "attachments_validate_update|attachment_metadata",
    "building_rental_proof_delete|building_rental_use_proofs",
    "building_rental_proof_insert|building_rental_use_proofs",
    "building_rental_proof_update|building_rental_use_proofs",
    "counterparty_alias_same_portfolio|counterparty_directory_aliases",
    "counterparty_category_same_portfolio|counterparty_eligible_categories",
    "counterparty_directory_validate_insert|counterparty_directory_entries",
    "counterparty_directory_validate_update|counterparty_directory_entries",
    "counterparty_property_same_portfolio|counterparty_selected_properties",
    "counterparty_reference_identity_immutable|counterparty_references",
    "counterparty_reference_validate_insert|counterparty_references",
    "document_candidate_alternative_validate_insert|document_candidate_alternatives",
    "document_candidate_disposition_transition|document_candidate_fields",
    "document_candidate_idempotency_validate_insert|document_candidate_idempotency",
    "document_candidate_provenance_immutable|document_candidate_fields",
    "document_candidate_provenance_validate_insert|document_candidate_fields",
    "document_candidates_validate_insert|document_candidate_fields",
    "document_candidates_validate_update|document_candidate_fields",
    "document_confirmation_batch_decisions_append_only_delete|document_confirmation_batch_"
    "decisions",
    "document_confirmation_batch_decisions_append_only_update|document_confirmation_batch_"
    "decisions",
    "document_confirmation_batch_intents_append_only_delete|document_confirmation_batch_intents",
    "document_confirmation_batch_intents_append_only_update|document_confirmation_batch_intents",
    "document_confirmation_batches_append_only_delete|document_confirmation_batches",
    "document_confirmation_batches_append_only_update|document_confirmation_batches",
    "document_confirmations_apply_candidate|document_confirmations",
    "document_confirmations_reject_delete|document_confirmations",
    "document_confirmations_validate_insert|document_confirmations",
    "document_confirmations_validate_update|document_confirmations",
    "document_extraction_checkpoint_identity_immutable|document_extraction_job_checkpoints",
    "document_extraction_checkpoint_validate_insert|document_extraction_job_checkpoints",
    "document_job_reprocess_immutable|document_extraction_jobs",
    "document_job_reprocess_validate_insert|document_extraction_jobs",
    "document_jobs_validate_insert|document_extraction_jobs",
    "document_jobs_validate_update|document_extraction_jobs",
    "document_links_apply_confirmation|document_record_links",
    "document_links_reject_delete|document_record_links",
    "document_links_reject_update|document_record_links",
    "document_links_validate_insert|document_record_links",
    "document_mappings_reject_delete|document_local_mappings",
    "document_page_checkpoint_validate_insert|document_page_checkpoints",
    "document_pages_validate_insert|document_pages",
    "document_reprocess_checkpoint_validate|document_extraction_job_checkpoints",
    "document_server_result_immutable|document_server_results",
    "document_server_result_marker_immutable|document_extraction_job_checkpoints",
    "document_server_result_revision_delete|attachment_revisions",
    "document_server_result_validate_insert|document_server_results",
    "expense_building_basis_delete|expense_building_allocation_basis",
    "expense_building_basis_insert|expense_building_allocation_basis",
    "expense_building_basis_update|expense_building_allocation_basis",
    "expense_property_allocations_commit_only|expense_property_allocations",
    "expense_property_allocations_reject_committed_delete|expense_property_allocations",
    "expense_property_allocations_validate_insert|expense_property_allocations",
    "expenses_validate_committed_allocation|expenses",
    "mortgage_confirmations_reject_delete|mortgage_confirmations",
    "mortgage_confirmations_reject_update|mortgage_confirmations",
    "mortgage_obligations_building_insert|mortgage_obligations",
    "mortgage_obligations_building_update|mortgage_obligations",
    "mortgage_obligations_identity_update|mortgage_obligations",
    "mortgage_obligations_reject_delete|mortgage_obligations",
    "mortgage_operations_reject_delete|mortgage_operations",
    "mortgage_operations_reject_update|mortgage_operations",
    "mortgage_record_revisions_reject_delete|mortgage_record_revisions",
    "mortgage_record_revisions_reject_update|mortgage_record_revisions",
    "mortgage_records_building_insert|mortgage_records",
    "mortgage_records_building_update|mortgage_records",
    "mortgage_records_identity_update|mortgage_records",
    "mortgage_records_reject_delete|mortgage_records",
    "platform_annual_keep_hold|attachment_retention_holds",
    "platform_annual_keep_link|attachment_owner_links",
    "platform_annual_revisions_delete_forbidden|platform_annual_revisions",
    "platform_annual_revisions_update_forbidden|platform_annual_revisions",
    "platform_annual_sequence|platform_annual_revisions",
    "platform_annual_source_insert|platform_annual_sources",
    "platform_annual_sources_delete_forbidden|platform_annual_sources",
    "platform_annual_sources_update_forbidden|platform_annual_sources",
    "recurring_occurrence_drafts_finalized_immutable|recurring_expense_occurrence_drafts",
    "recurring_occurrence_drafts_immutable_identity|recurring_expense_occurrence_drafts",
    "recurring_occurrence_drafts_reject_delete|recurring_expense_occurrence_drafts",
    "recurring_occurrence_drafts_validate_edit|recurring_expense_occurrence_drafts",
    "recurring_occurrence_drafts_validate_finalize|recurring_expense_occurrence_drafts",
    "recurring_occurrence_drafts_validate_insert|recurring_expense_occurrence_drafts",
    "recurring_occurrences_immutable_snapshot|recurring_expense_occurrences",
    "recurring_occurrences_reject_delete|recurring_expense_occurrences",
    "recurring_occurrences_validate_confirmation|recurring_expense_occurrences",
    "recurring_occurrences_validate_insert|recurring_expense_occurrences",
    "recurring_occurrences_validate_links|recurring_expense_occurrences",
    "recurring_occurrences_validate_transition|recurring_expense_occurrences",
    "recurring_occurrences_validate_unskip|recurring_expense_occurrences",
    "recurring_templates_reject_delete|recurring_expense_templates",
    "recurring_templates_validate_insert|recurring_expense_templates",
    "reimbursement_claim_delete_forbidden|reimbursement_claims",
    "reimbursement_claim_history_insert|reimbursement_claims",
    "reimbursement_claim_history_update|reimbursement_claims",
    "reimbursement_claim_identity_update|reimbursement_claims",
    "reimbursement_claim_source_insert|reimbursement_claims",
    "reimbursement_claim_versions_delete_forbidden|reimbursement_claim_versions",
    "reimbursement_claim_versions_update_forbidden|reimbursement_claim_versions",
    "reimbursement_operations_delete_forbidden|reimbursement_operations",
    "reimbursement_operations_update_forbidden|reimbursement_operations",
    "reimbursement_year_end_delete_forbidden|reimbursement_year_end_checks",
    "reimbursement_year_end_sequence|reimbursement_year_end_checks",
    "reimbursement_year_end_update_forbidden|reimbursement_year_end_checks",
    "rental_use_results_commit_integrity|rental_use_allocation_results",
    "rental_use_results_reject_committed_delete|rental_use_allocation_results",
    "rental_use_results_stale_on_expense_period|expenses",
    "rental_use_results_stale_on_profile_insert|property_use_profiles",
    "rental_use_results_stale_on_profile_update|property_use_profiles",
    "rental_use_results_stale_on_stay_lifecycle|stay_record_extensions",
    "rental_use_results_stale_on_stay_update|stays",
    "rental_use_results_validate_commit|rental_use_allocation_results",
    "rental_use_results_validate_insert|rental_use_allocation_results",
    "rental_use_results_validate_stale_transition|rental_use_allocation_results",
    "rental_use_sources_reject_committed_delete|rental_use_result_source_stays",
    "rental_use_sources_reject_update|rental_use_result_source_stays",
    "rental_use_sources_validate_insert|rental_use_result_source_stays",
    "rented_night_override_reject_delete|rented_night_override_versions",
    "rented_night_override_reject_update|rented_night_override_versions",
    "shared_building_delete_forbidden|shared_building_versions",
    "shared_building_sequence|shared_building_versions",
    "shared_building_update_forbidden|shared_building_versions",
    "tax_organization_checklist_scope_insert|tax_organization_checklist_items",
    "tax_organization_checklist_version_reject_delete|tax_organization_checklist_item_versions",
    "tax_organization_checklist_version_reject_update|tax_organization_checklist_item_versions",
    "tax_organization_note_scope_insert|tax_organization_notes",
    "tax_organization_note_version_reject_delete|tax_organization_note_versions",
    "tax_organization_note_version_reject_update|tax_organization_note_versions",
};

// Beside the catalog: the counterparty kinds of a category (declared with the expense tables,
// created by the counterparty step) and the guard that refuses any update of a committed result's
// money columns, which the rental-use tables declare and the catalog's list leaves out.
const QStringList createdBesideCatalog{
    "table|expense_category_counterparty_kinds",
    "trigger|rental_use_results_reject_committed_financial_update|rental_use_allocation_results",
};

// Objects of the core tables and of the parent stand-ins, which other groups declare.
const QStringList otherTables{"schema_metadata",
                              "migration_history",
                              "portfolios",
                              "portfolio_settings",
                              "audit_events",
                              "properties",
                              "property_groups",
                              "property_group_memberships",
                              "property_use_profiles",
                              "stays",
                              "stay_nightly_values",
                              "stay_record_extensions",
                              "expense_categories",
                              "expenses"};

TEST_F(LinkedTablesTest, CreatesExactlyTheCatalogObjectsOfTheseGroups) {
    QStringList expected;
    for (const QString& table : expectedTables) {
        expected << QStringLiteral("table|") + table;
    }
    for (const QString& index : expectedIndexes) {
        expected << QStringLiteral("index|") + index;
    }
    for (const QString& trigger : expectedTriggers) {
        expected << QStringLiteral("trigger|") + trigger;
    }
    expected << createdBesideCatalog;
    expected.sort();

    QStringList found;
    for (const QString& row :
         rows(db,
              "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
              "ORDER BY type, name")) {
        const QStringList cells = row.split(u'|');
        if (cells[0] == u"table") {
            if (!otherTables.contains(cells[1])) {
                found << QStringLiteral("table|") + cells[1];
            }
        } else if (!cells[1].startsWith(QStringLiteral("audit_")) &&
                   cells[1] != u"portfolios_one_active") {
            found << row;
        }
    }
    found.sort();
    EXPECT_EQ(found, expected);
}

// The group functions leave the same stored texts as the creation of a whole new workspace, whose
// parents are the real tables of the other groups.
TEST_F(LinkedTablesTest, GroupsLeaveTheTextsOfANewWorkspace) {
    sqlite::Connection workspace = createWorkspace(pathOf(QStringLiteral("workspace.sqlite3")));
    // A rename makes SQLite resolve every trigger body, so a trigger that reads a table or
    // column the real parents lack fails here.
    ok(workspace.exec("CREATE TABLE rename_probe (x INTEGER)"));
    ok(workspace.exec("ALTER TABLE rename_probe RENAME TO rename_probe_done"));
    QStringList objects;
    for (const QString& table : expectedTables) {
        objects << QStringLiteral("table|") + table;
    }
    for (const QString& index : expectedIndexes) {
        objects << QStringLiteral("index|") + index.section(u'|', 0, 0);
    }
    for (const QString& trigger : expectedTriggers) {
        objects << QStringLiteral("trigger|") + trigger.section(u'|', 0, 0);
    }
    objects << createdBesideCatalog.first()
            << QStringLiteral("trigger|rental_use_results_reject_committed_financial_update");
    for (const QString& object : objects) {
        const QByteArray type = object.section(u'|', 0, 0).toUtf8();
        const QString name = object.section(u'|', 1, 1);
        EXPECT_EQ(storedObjectSql(db, type.constData(), name),
                  storedObjectSql(workspace, type.constData(), name))
            << object.toStdString();
    }
}

}  // namespace
}  // namespace corvel::data::testing
