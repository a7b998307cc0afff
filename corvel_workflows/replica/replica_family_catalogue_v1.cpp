#include "corvel_workflows/replica/replica_family_catalogue_v1.h"

#include <QHash>

namespace corvel::workflows {

using namespace Qt::StringLiterals;

const QList<ReplicaFamilyTablesV1>& replicaFamilyCatalogueV1() {
    static const QList<ReplicaFamilyTablesV1> catalogue{
        {u"workspace"_s,
         {u"portfolios"_s, u"portfolio_settings"_s, u"properties"_s, u"property_groups"_s,
          u"property_group_memberships"_s, u"property_lifecycle_extensions"_s,
          u"property_group_lifecycle_extensions"_s, u"membership_order_extensions"_s,
          u"property_listing_platforms"_s, u"property_use_profiles"_s, u"weekend_configurations"_s,
          u"shared_building_versions"_s}},
        {u"history"_s,
         {u"audit_events"_s, u"backup_history"_s, u"html_export_manifests"_s,
          u"year_archive_receipts"_s}},
        {u"counterparties"_s,
         {u"counterparty_directory_entries"_s, u"counterparty_directory_aliases"_s,
          u"counterparty_eligible_categories"_s, u"counterparty_selected_properties"_s,
          u"counterparty_references"_s, u"expense_category_counterparty_kinds"_s}},
        {u"taxOrganization"_s,
         {u"tax_organization_checklist_items"_s, u"tax_organization_checklist_item_versions"_s,
          u"tax_organization_notes"_s, u"tax_organization_note_versions"_s}},
        {u"taxReview"_s,
         {u"tax_year_records"_s, u"tax_checklist_items"_s, u"tax_allocation_reviews"_s}},
        {u"income"_s,
         {u"stays"_s, u"stay_record_extensions"_s, u"stay_nightly_values"_s,
          u"income_transactions"_s, u"income_record_extensions"_s,
          u"income_adjustment_nightly_values"_s, u"income_operation_receipts"_s}},
        {u"annual"_s, {u"platform_annual_revisions"_s, u"platform_annual_sources"_s}},
        {u"savedAnalysis"_s, {u"saved_comparisons"_s, u"saved_rankings"_s}},
        {u"dashboards"_s,
         {u"dashboard_definitions"_s, u"dashboard_widget_instances"_s,
          u"dashboard_scope_defaults"_s}},
        {u"imports"_s,
         {u"import_batches"_s, u"import_listing_mappings"_s, u"import_rows"_s,
          u"import_record_links"_s}},
        {u"reimbursements"_s,
         {u"reimbursement_claims"_s, u"reimbursement_claim_versions"_s,
          u"reimbursement_operations"_s, u"reimbursement_year_end_checks"_s}},
        {u"recurring"_s,
         {u"recurring_expense_templates"_s, u"recurring_expense_occurrences"_s,
          u"recurring_expense_occurrence_drafts"_s}},
        {u"expenses"_s, {u"expenses"_s, u"expense_stay_links"_s}},
        {u"nightOverrides"_s, {u"rented_night_override_versions"_s}},
        {u"allocations"_s,
         {u"expense_property_allocations"_s, u"allocation_membership_snapshots"_s,
          u"expense_building_allocation_basis"_s}},
        {u"rentalUse"_s,
         {u"rental_use_allocation_results"_s, u"rental_use_result_source_stays"_s,
          u"building_rental_use_proofs"_s}},
        {u"mortgages"_s,
         {u"mortgage_obligations"_s, u"mortgage_records"_s, u"mortgage_record_revisions"_s,
          u"mortgage_confirmations"_s, u"mortgage_operations"_s,
          u"mortgage_property_preferences"_s}},
        {u"mappings"_s, {u"document_local_mappings"_s}},
        {u"attachments"_s,
         {u"attachment_metadata"_s, u"attachment_revisions"_s, u"attachment_owner_links"_s,
          u"attachment_retention_holds"_s, u"property_cover_associations"_s}},
        {u"ocr"_s,
         {u"document_extraction_jobs"_s, u"document_extraction_job_checkpoints"_s,
          u"document_pages"_s, u"document_candidate_fields"_s, u"document_candidate_idempotency"_s,
          u"document_candidate_alternatives"_s, u"document_server_results"_s}},
        {u"review"_s,
         {u"document_confirmations"_s, u"document_record_links"_s,
          u"document_confirmation_batches"_s, u"document_confirmation_batch_decisions"_s,
          u"document_confirmation_batch_intents"_s, u"document_reminders"_s}},
        {u"incomeDefaults"_s, {u"income_fee_schedules"_s, u"income_fee_preferences"_s}},
        {u"targets"_s, {u"local_metric_targets"_s}},
        {u"categories"_s, {u"expense_categories"_s}},
        {u"dateTags"_s, {u"date_tags"_s, u"date_tag_assignments"_s}},
    };
    return catalogue;
}

const QStringList& replicaTablesV1() {
    static const QStringList tables = [] {
        QStringList all;
        for (const auto& family : replicaFamilyCatalogueV1()) {
            all.append(family.tables);
        }
        return all;
    }();
    return tables;
}

QString replicaFamilyOfTableV1(const QString& table) {
    static const QHash<QString, QString> owners = [] {
        QHash<QString, QString> byTable;
        for (const auto& family : replicaFamilyCatalogueV1()) {
            for (const auto& name : family.tables) {
                byTable.insert(name, family.family);
            }
        }
        return byTable;
    }();
    return owners.value(table);
}

}  // namespace corvel::workflows
