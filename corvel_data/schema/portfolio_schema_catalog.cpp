#include "corvel_data/schema/portfolio_schema_catalog.h"

#include "corvel_data/tables/attachment_tables.h"
#include "corvel_data/tables/configuration_analysis_tables.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/tables/counterparty_tax_tables.h"
#include "corvel_data/tables/document_extraction_tables.h"
#include "corvel_data/tables/expense_tables.h"
#include "corvel_data/tables/import_tables.h"
#include "corvel_data/tables/income_stay_tables.h"
#include "corvel_data/tables/recurring_expense_tables.h"
#include "corvel_data/tables/rental_use_tables.h"
#include "corvel_data/tables/scope_property_tables.h"
#include "corvel_data/tables/stage_a_allocation_tables.h"
#include "corvel_data/sqlite/connection.h"

#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

namespace corvel::data {

namespace {

struct DeclaredTable {
    const char* descriptor;
    const TableDescriptor& (*definition)();
};

// The declared tables in their positions 0 to 48.
constexpr DeclaredTable declaredTables[] = {
    {"schemaMetadataRows", &core_workspace_tables::schemaMetadataRows},
    {"migrationHistoryRows", &core_workspace_tables::migrationHistoryRows},
    {"portfolioRows", &core_workspace_tables::portfolioRows},
    {"portfolioSettingsRows", &core_workspace_tables::portfolioSettingsRows},
    {"auditEventRows", &core_workspace_tables::auditEventRows},
    {"propertyScopeRows", &scope_property_tables::propertyScopeRows},
    {"propertyGroupScopeRows", &scope_property_tables::propertyGroupScopeRows},
    {"propertyGroupMembershipScopeRows", &scope_property_tables::propertyGroupMembershipScopeRows},
    {"activeScopePreferenceRows", &scope_property_tables::activeScopePreferenceRows},
    {"propertyUseProfileRows", &scope_property_tables::propertyUseProfileRows},
    {"weekendConfigurationRows", &scope_property_tables::weekendConfigurationRows},
    {"dateTagRows", &configuration_analysis_tables::dateTagRows},
    {"dateTagAssignmentRows", &configuration_analysis_tables::dateTagAssignmentRows},
    {"localMetricTargetRows", &configuration_analysis_tables::localMetricTargetRows},
    {"stayRows", &income_stay_tables::stayRows},
    {"stayNightlyValueRows", &income_stay_tables::stayNightlyValueRows},
    {"incomeTransactionRows", &income_stay_tables::incomeTransactionRows},
    {"expenseCategoryRows", &expense_tables::expenseCategoryRows},
    {"expenseRows", &expense_tables::expenseRows},
    {"expensePropertyAllocationRows", &stage_a_allocation_tables::expensePropertyAllocationRows},
    {"allocationMembershipSnapshotRows",
     &stage_a_allocation_tables::allocationMembershipSnapshotRows},
    {"rentalUseAllocationResultRows", &rental_use_tables::rentalUseAllocationResultRows},
    {"rentalUseResultSourceStayRows", &rental_use_tables::rentalUseResultSourceStayRows},
    {"recurringExpenseTemplateRows", &recurring_expense_tables::recurringExpenseTemplateRows},
    {"recurringExpenseOccurrenceRows", &recurring_expense_tables::recurringExpenseOccurrenceRows},
    {"attachmentRevisionRows", &attachment_tables::attachmentRevisionRows},
    {"attachmentMetadataRows", &attachment_tables::attachmentMetadataRows},
    {"attachmentOwnerLinkRows", &attachment_tables::attachmentOwnerLinkRows},
    {"attachmentRetentionHoldRows", &attachment_tables::attachmentRetentionHoldRows},
    {"documentExtractionJobRows", &document_extraction_tables::documentExtractionJobRows},
    {"documentPageRows", &document_extraction_tables::documentPageRows},
    {"documentCandidateFieldRows", &document_extraction_tables::documentCandidateFieldRows},
    {"documentLocalMappingRows", &document_extraction_tables::documentLocalMappingRows},
    {"documentConfirmationRows", &document_extraction_tables::documentConfirmationRows},
    {"documentRecordLinkRows", &document_extraction_tables::documentRecordLinkRows},
    {"importBatchRows", &import_tables::importBatchRows},
    {"importListingMappingRows", &import_tables::importListingMappingRows},
    {"importSourceRows", &import_tables::importSourceRows},
    {"importRecordLinkRows", &import_tables::importRecordLinkRows},
    {"propertyListingPlatformRows", &scope_property_tables::propertyListingPlatformRows},
    {"dashboardDefinitionRows", &configuration_analysis_tables::dashboardDefinitionRows},
    {"dashboardWidgetInstanceRows", &configuration_analysis_tables::dashboardWidgetInstanceRows},
    {"savedComparisonRows", &configuration_analysis_tables::savedComparisonRows},
    {"savedRankingRows", &configuration_analysis_tables::savedRankingRows},
    {"taxYearRecordRows", &counterparty_tax_tables::taxYearRecordRows},
    {"taxChecklistItemRows", &counterparty_tax_tables::taxChecklistItemRows},
    {"taxAllocationReviewRows", &counterparty_tax_tables::taxAllocationReviewRows},
    {"htmlExportManifestRows", &configuration_analysis_tables::htmlExportManifestRows},
    {"backupHistoryRows", &configuration_analysis_tables::backupHistoryRows},
};

// The declared indexes in their positions 49 to 165.
constexpr const char* declaredIndexNames[] = {
    "portfolios_one_active",
    "audit_events_correlation",
    "audit_events_portfolio_time",
    "properties_active_by_portfolio",
    "properties_source_listing_identity",
    "properties_portfolio_identity",
    "property_groups_active_by_portfolio",
    "property_groups_portfolio_identity",
    "property_group_memberships_one_current",
    "property_group_memberships_group_history",
    "property_group_memberships_property_history",
    "property_use_profiles_property_effective",
    "weekend_configurations_property_effective",
    "date_tags_portfolio_stable_id",
    "date_tags_active_by_portfolio",
    "date_tag_assignments_date_scope",
    "date_tag_assignments_tag_history",
    "date_tag_assignments_one_active",
    "local_metric_targets_scope_effective",
    "stays_property_dates",
    "stays_review_state",
    "stays_source_identity",
    "stays_source_fingerprint_identity",
    "stays_import_link",
    "stay_nightly_values_stable_version",
    "stay_nightly_values_stay_date",
    "stay_nightly_values_property_date",
    "income_transactions_property_date",
    "income_transactions_stay",
    "income_transactions_review_state",
    "income_transactions_source_identity",
    "income_transactions_source_fingerprint_identity",
    "income_transactions_import_link",
    "expense_categories_active_order",
    "expense_categories_builtin_identity",
    "expenses_category_date",
    "expenses_target_date",
    "expenses_review_state",
    "expenses_receipt_expectation",
    "expenses_service_period",
    "expenses_allocation_authority",
    "expenses_source_identity",
    "expenses_source_fingerprint_identity",
    "expenses_import_link",
    "expense_property_allocations_expense_version",
    "expense_property_allocations_property",
    "expense_property_allocations_idempotency",
    "allocation_membership_snapshots_expense_version",
    "allocation_membership_snapshots_source",
    "rental_use_results_expense_property_version",
    "rental_use_results_idempotency",
    "rental_use_results_property_period",
    "rental_use_results_use_profile",
    "rental_use_source_result_night",
    "rental_use_source_stay_date",
    "rental_use_source_result_date",
    "recurring_templates_due",
    "recurring_templates_category",
    "recurring_occurrences_template_due",
    "recurring_occurrences_idempotency",
    "recurring_occurrences_status_due",
    "recurring_occurrences_expense_link",
    "attachments_idempotency",
    "attachments_content_hash",
    "attachments_lifecycle",
    "attachments_document_fingerprint",
    "attachments_statement_fingerprint",
    "attachment_revisions_sequence",
    "attachment_revisions_idempotency",
    "attachment_revisions_source_token",
    "attachment_revisions_normalized_token",
    "attachment_owner_links_identity",
    "attachment_owner_links_idempotency",
    "attachment_owner_links_owner",
    "attachment_holds_identity",
    "attachment_holds_idempotency",
    "attachment_holds_state",
    "document_jobs_idempotency",
    "document_jobs_review_queue",
    "document_pages_job_index",
    "document_candidates_review",
    "document_candidates_page_field",
    "document_mappings_lookup",
    "document_mappings_one_active_source",
    "document_confirmations_candidate",
    "document_confirmations_idempotency",
    "document_confirmations_unposted",
    "document_links_confirmation",
    "document_links_idempotency",
    "document_links_record",
    "import_batches_idempotency",
    "import_batches_file_hash",
    "import_batches_history",
    "import_mappings_lookup",
    "import_mappings_one_active_source",
    "import_rows_fingerprint",
    "import_rows_listing",
    "import_rows_property",
    "import_rows_batch_index",
    "import_rows_batch_fingerprint",
    "import_links_batch_row",
    "import_links_idempotency",
    "import_links_record",
    "property_listing_platforms_current_list",
    "property_listing_platforms_one_current_key",
    "property_listing_platforms_one_current_custom_label",
    "dashboard_definitions_stable_id",
    "dashboard_definitions_list",
    "dashboard_widgets_stable_id",
    "dashboard_widgets_order",
    "saved_comparisons_list",
    "saved_rankings_list",
    "tax_year_records_unique",
    "tax_checklist_items_unique",
    "tax_allocation_reviews_unique",
    "html_export_manifests_history",
    "backup_history_list",
};

// The name and table of a "CREATE [UNIQUE] INDEX name ON table (...)" statement.
std::pair<QString, QString> indexNameAndTable(const QString& statement) {
    static const QRegularExpression shape(QStringLiteral(
        "^CREATE (?:UNIQUE )?INDEX (?:IF NOT EXISTS )?([a-z0-9_]+) ON ([a-z0-9_]+) ?\\("));
    const QRegularExpressionMatch match = shape.match(statement);
    if (!match.hasMatch()) {
        throw std::logic_error("declared index statement of unexpected shape");
    }
    return {match.captured(1), match.captured(2)};
}

// Every declared index statement the table groups offer, by index name.
QHash<QString, QString> declaredIndexStatements() {
    QHash<QString, QString> statements;
    const auto addText = [&statements](const QString& sql) {
        statements.insert(indexNameAndTable(sql).first, sql);
    };
    const auto addStatements = [&statements](const QList<SchemaStatement>& list) {
        for (const SchemaStatement& statement : list) {
            statements.insert(statement.name, statement.sql);
        }
    };
    for (const char* sql : {core_workspace_tables::portfoliosOneActiveIndex,
                            core_workspace_tables::auditEventsCorrelationIndex,
                            core_workspace_tables::auditEventsPortfolioTimeIndex}) {
        addText(QString::fromLatin1(sql));
    }
    addStatements(scope_property_tables::declaredIndexes());
    addStatements(configuration_analysis_tables::declaredIndexes());
    addStatements(income_stay_tables::declaredIndexes());
    addStatements(expense_tables::declaredIndexes());
    addStatements(import_tables::declaredIndexes());
    for (const QStringList& list : {stage_a_allocation_tables::declaredIndexStatements(),
                                    rental_use_tables::declaredIndexStatements(),
                                    recurring_expense_tables::declaredIndexStatements(),
                                    attachment_tables::declaredIndexStatements(),
                                    document_extraction_tables::declaredIndexStatements(),
                                    counterparty_tax_tables::declaredIndexStatements()}) {
        for (const QString& sql : list) {
            addText(sql);
        }
    }
    return statements;
}

QList<SchemaEntity> buildEntities() {
    QList<SchemaEntity> entities;
    for (const DeclaredTable& table : declaredTables) {
        const TableDescriptor& definition = table.definition();
        entities.append(SchemaEntity{SchemaEntity::Kind::table, definition.name(),
                                     QString::fromLatin1(table.descriptor), definition.name(),
                                     definition.createStatement(), &definition});
    }
    const QHash<QString, QString> statements = declaredIndexStatements();
    for (const char* name : declaredIndexNames) {
        const QString indexName = QString::fromLatin1(name);
        const auto found = statements.constFind(indexName);
        if (found == statements.cend()) {
            throw std::logic_error("declared index without a statement: " + std::string(name));
        }
        entities.append(SchemaEntity{SchemaEntity::Kind::index, indexName, camelCaseName(indexName),
                                     indexNameAndTable(*found).second, *found, nullptr});
    }
    return entities;
}

}  // namespace

QString camelCaseName(const QString& snakeCase) {
    QString name;
    bool upper = false;
    for (const QChar c : snakeCase) {
        if (c == u'_') {
            upper = true;
            continue;
        }
        name += upper ? c.toUpper() : c;
        upper = false;
    }
    return name;
}

const QList<SchemaEntity>& allSchemaEntities() {
    static const QList<SchemaEntity> entities = buildEntities();
    return entities;
}

QList<SchemaEntity> allTables() {
    QList<SchemaEntity> tables;
    for (const SchemaEntity& entity : allSchemaEntities()) {
        if (entity.kind == SchemaEntity::Kind::table) {
            tables.append(entity);
        }
    }
    return tables;
}

std::expected<void, PersistenceError> createDeclaredPortfolioSchema(
    sqlite::Connection& connection) {
    for (const SchemaEntity& entity : allSchemaEntities()) {
        if (auto created = connection.exec(entity.createStatement.toUtf8()); !created) {
            return std::unexpected(PersistenceError(std::move(created.error())));
        }
    }
    return {};
}

}  // namespace corvel::data
