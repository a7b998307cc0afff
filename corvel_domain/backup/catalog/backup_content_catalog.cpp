#include "corvel_domain/backup/catalog/backup_content_catalog.h"

#include "corvel_base/text/enum_text.h"

#include <array>

namespace corvel::domain {
namespace {

using D = BackupCatalogDecision;
using R = BackupRetentionClass;

constexpr base::EnumTextEntry kDecisions[]{
    {BackupCatalogDecision::include, "include"},
    {BackupCatalogDecision::conditional, "conditional"},
    {BackupCatalogDecision::includeMinimized, "include-minimized"},
    {BackupCatalogDecision::exclude, "exclude"},
};

constexpr base::EnumTextEntry kRetentions[]{
    {BackupRetentionClass::ephemeral, "ephemeral"},
    {BackupRetentionClass::externalUserControlled, "external-user-controlled"},
    {BackupRetentionClass::recalculable, "recalculable"},
    {BackupRetentionClass::authoritative, "authoritative"},
    {BackupRetentionClass::historical, "historical"},
    {BackupRetentionClass::conditionalConfirmed, "conditional-confirmed"},
};

struct Row {
    const char* id;
    const char* recordName;
    D decision;
    R retention;
    const char* reference;
};

constexpr const char* k0406 = "Sections 04/06";
constexpr const char* k06 = "Section 06";
constexpr const char* k0407 = "Sections 04/07";
constexpr const char* k0409 = "Sections 04/09";
constexpr const char* k040509 = "Sections 04/05/09";
constexpr const char* k0405 = "Sections 04/05";
constexpr const char* k0410 = "Sections 04/10";
constexpr const char* k0408 = "Sections 04/08";
constexpr const char* k0411 = "Sections 04/11";
constexpr const char* k0412 = "Sections 04/12";
constexpr const char* k0413 = "Sections 04/13";

constexpr std::array<Row, BackupContentCatalog::kClassCount> kRows{{
    {"entity.portfolio", "portfolio", D::include, R::authoritative, k0406},
    {"entity.portfolio_settings", "portfolio_settings", D::include, R::authoritative, k0406},
    {"entity.property", "property", D::include, R::authoritative, k0406},
    {"entity.property_group", "property_group", D::include, R::authoritative, k0406},
    {"entity.property_group_membership", "property_group_membership", D::include, R::historical,
     k0406},
    {"entity.active_scope_preference", "active_scope_preference", D::include, R::authoritative,
     k06},
    {"entity.property_use_profile", "property_use_profile", D::include, R::historical, k0406},
    {"entity.weekend_configuration", "weekend_configuration", D::include, R::historical, k0406},
    {"entity.date_tag", "date_tag", D::include, R::authoritative, k06},
    {"entity.date_tag_assignment", "date_tag_assignment", D::include, R::historical, k06},
    {"entity.local_metric_target", "local_metric_target", D::include, R::historical,
     "Sections 05/06"},
    {"entity.stay", "stay", D::includeMinimized, R::authoritative, k0407},
    {"entity.stay_nightly_value", "stay_nightly_value", D::include, R::historical, k0407},
    {"entity.income", "income", D::include, R::authoritative, k0407},
    {"entity.expense_category", "expense_category", D::include, R::historical, k0409},
    {"entity.expense", "expense", D::include, R::authoritative, k0409},
    {"entity.mortgage_record", "mortgage_record", D::include, R::authoritative,
     "TASK-9182 single statement and annual reconciliation"},
    {"entity.reimbursement_claim", "reimbursement_claim", D::include, R::authoritative,
     "TASK-9190 local funding, immutable repayment history and operation receipts"},
    {"entity.mortgage_obligation", "mortgage_obligation", D::include, R::authoritative,
     "TASK-9182 explicit loan, policy and tax-obligation identity"},
    {"entity.expense_property_allocation", "expense_property_allocation", D::include, R::historical,
     k040509},
    {"entity.allocation_membership_snapshot", "allocation_membership_snapshot", D::include,
     R::historical, k040509},
    {"entity.rental_use_allocation_result", "rental_use_allocation_result", D::include,
     R::historical, k0405},
    {"entity.rental_use_source_stay", "rental_use_source_stay", D::include, R::historical, k0405},
    {"entity.recurring_expense_template", "recurring_expense_template", D::include,
     R::authoritative, k0409},
    {"entity.recurring_expense_occurrence", "recurring_expense_occurrence", D::include,
     R::historical, k0409},
    {"entity.attachment", "attachment", D::include, R::authoritative, k0410},
    {"entity.attachment_revision", "attachment_revision", D::include, R::historical, k0410},
    {"entity.attachment_owner_link", "attachment_owner_link", D::include, R::historical, k0410},
    {"entity.attachment_retention_hold", "attachment_retention_hold", D::include, R::historical,
     k0410},
    {"entity.document_extraction_job", "document_extraction_job", D::includeMinimized,
     R::conditionalConfirmed, k0410},
    {"entity.document_page", "document_page", D::includeMinimized, R::conditionalConfirmed, k0410},
    {"entity.document_candidate_field", "document_candidate_field", D::conditional,
     R::conditionalConfirmed, k0410},
    {"entity.document_confirmation", "document_confirmation", D::include, R::historical, k0410},
    {"entity.document_local_mapping", "document_local_mapping", D::include, R::authoritative,
     k0410},
    {"entity.document_record_link", "document_record_link", D::include, R::historical, k0410},
    {"entity.import_batch", "import_batch", D::includeMinimized, R::historical, k0408},
    {"entity.import_row", "import_row", D::includeMinimized, R::historical, k0408},
    {"entity.import_listing_mapping", "import_listing_mapping", D::include, R::historical, k0408},
    {"entity.import_record_link", "import_record_link", D::include, R::historical, k0408},
    {"entity.dashboard_definition", "dashboard_definition", D::include, R::authoritative, k0411},
    {"entity.dashboard_widget_instance", "dashboard_widget_instance", D::include, R::authoritative,
     k0411},
    {"entity.saved_comparison", "saved_comparison", D::include, R::authoritative, k0411},
    {"entity.saved_ranking", "saved_ranking", D::include, R::authoritative, k0411},
    {"entity.tax_year_record", "tax_year_record", D::include, R::historical, k0412},
    {"entity.tax_checklist_item", "tax_checklist_item", D::include, R::historical, k0412},
    {"entity.tax_allocation_review", "tax_allocation_review", D::include, R::historical, k0412},
    {"entity.backup_history", "backup_history", D::includeMinimized, R::historical, k0413},
    {"entity.html_export_manifest", "html_export_manifest", D::includeMinimized, R::historical,
     k0412},
    {"entity.audit_event", "audit_event", D::includeMinimized, R::historical, k0413},
    {"blob.attachment_revision_bytes", "attachment_revision", D::include, R::authoritative,
     "Section 10"},
    {"config.catalog_snapshots", "accepted_catalog_versions", D::include, R::historical,
     "Owning Sections"},
    {"database.filtered_projection", "application_database", D::include, R::authoritative, k0413},
    {"derived.dashboard_or_report_cache", "recalculable_output", D::exclude, R::recalculable,
     "Sections 11/12"},
    {"external.unencrypted_exports", "html_pdf_csv_accountant_package", D::exclude,
     R::externalUserControlled, "Section 12"},
    {"secret.credentials_and_keys", "secure_store_or_build_secret", D::exclude, R::ephemeral,
     "Sections 02/13"},
    {"temporary.plaintext_or_extraction", "staging_ocr_decrypted_work_copy", D::exclude,
     R::ephemeral, "Sections 10/13"},
    {"private.guest_contact_and_raw_ocr",
     "guest_identity_contact_messages_raw_ocr_unsaved_working_candidates", D::exclude, R::ephemeral,
     "Sections 08/10/13"},
    {"generated.build_and_runtime_cache", "build_cache_logs_crash_dump_generated_artifact",
     D::exclude, R::ephemeral, "Sections 02/13"},
}};

const QString kEntityPrefix = QStringLiteral("entity.");

}  // namespace

base::EnumTextTable enumTextTable(BackupCatalogDecision) {
    return {"BackupCatalogDecision", kDecisions};
}

base::EnumTextTable enumTextTable(BackupRetentionClass) {
    return {"BackupRetentionClass", kRetentions};
}

QString backupCatalogDecisionWireText(BackupCatalogDecision decision) {
    return base::enumText(decision);
}
std::optional<BackupCatalogDecision> backupCatalogDecisionFromWireText(QStringView text) {
    return base::parseEnumText<BackupCatalogDecision>(text);
}
QString backupRetentionClassWireText(BackupRetentionClass retention) {
    return base::enumText(retention);
}
std::optional<BackupRetentionClass> backupRetentionClassFromWireText(QStringView text) {
    return base::parseEnumText<BackupRetentionClass>(text);
}

const QList<BackupContentClass>& BackupContentCatalog::classes() {
    static const QList<BackupContentClass> all = [] {
        QList<BackupContentClass> built;
        built.reserve(kClassCount);
        for (const Row& row : kRows) {
            built.append(BackupContentClass(QString::fromLatin1(row.id),
                                            QString::fromLatin1(row.recordName), row.decision,
                                            row.retention, QString::fromLatin1(row.reference)));
        }
        return built;
    }();
    return all;
}

const BackupContentClass* BackupContentCatalog::byId(QStringView id) {
    for (const BackupContentClass& contentClass : classes()) {
        if (contentClass.id() == id) {
            return &contentClass;
        }
    }
    return nullptr;
}

QList<BackupContentClass> BackupContentCatalog::entityClasses() {
    QList<BackupContentClass> entities;
    entities.reserve(kEntityClassCount);
    for (const BackupContentClass& contentClass : classes()) {
        if (contentClass.id().startsWith(kEntityPrefix)) {
            entities.append(contentClass);
        }
    }
    return entities;
}

}  // namespace corvel::domain
