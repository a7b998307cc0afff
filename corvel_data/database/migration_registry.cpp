#include "corvel_data/database/migration_registry.h"

#include "corvel_base/crypto/sha256.h"

#include <initializer_list>
#include <utility>

namespace corvel::data {

PortfolioMigrationDescriptor::PortfolioMigrationDescriptor(
    int version, QString migrationId, std::optional<QString> predecessorId, QString checksumSource,
    QString checksum, QString compatibilityNote, int registeredInVersion, QString verificationId,
    QStringList tables)
    : version_(version),
      migrationId_(std::move(migrationId)),
      predecessorId_(std::move(predecessorId)),
      checksumSource_(std::move(checksumSource)),
      checksum_(std::move(checksum)),
      compatibilityNote_(std::move(compatibilityNote)),
      registeredInVersion_(registeredInVersion),
      verificationId_(std::move(verificationId)),
      tables_(std::move(tables)) {}

namespace {

PortfolioMigrationDescriptor entry(int version, const char* migrationId, const char* predecessorId,
                                   const char* checksumSource, const char* checksum,
                                   const char* compatibilityNote, int registeredInVersion,
                                   const char* verificationId,
                                   std::initializer_list<const char*> tables) {
    QStringList tableNames;
    for (const char* table : tables) {
        tableNames << QString::fromLatin1(table);
    }
    return PortfolioMigrationDescriptor(
        version, QString::fromLatin1(migrationId),
        predecessorId == nullptr ? std::nullopt
                                 : std::optional<QString>(QString::fromLatin1(predecessorId)),
        QString::fromLatin1(checksumSource), QString::fromLatin1(checksum),
        QString::fromUtf8(compatibilityNote), registeredInVersion,
        QString::fromLatin1(verificationId), std::move(tableNames));
}

// The checksums are written out rather than computed so that validation notices a source text
// that was edited without its stored checksum.
QList<PortfolioMigrationDescriptor> buildRegistry() {
    return {
        entry(1, "0001-core-foundation", nullptr,
              "schema-v1|schema_metadata|migration_history|portfolios|portfolio_settings|audit_"
              "events|append-only-audit|one-active-portfolio",
              "f924c5330044bb09ba1d794b4b0867826da8122cf108a1f63556f3b4ab551eb7",
              "Initial Section 04 core schema.", 18, "MIG-VERIFY-0001",
              {"schema_metadata", "migration_history", "portfolios", "portfolio_settings",
               "audit_events"}),
        entry(2, "0002-property-scope", "0001-core-foundation",
              "schema-v2|properties|property_groups|property_group_memberships|active_scope_"
              "preferences|overlap-dedup|effective-history|scope-fallback",
              "f32137a6af66a5336690936ff50fcd887406f5d3c2467d132a0521970e8f7284",
              "Property, overlapping-group, and scope module.", 18, "MIG-VERIFY-0002",
              {"properties", "property_groups", "property_group_memberships",
               "active_scope_preferences"}),
        entry(3, "0003-effective-config", "0002-property-scope",
              "schema-v3|property_use_profiles|weekend_configurations|date_tags|date_tag_"
              "assignments|local_metric_targets|inclusive-start-exclusive-end|offline-local-tags|"
              "stable-target-ids|immutable-history",
              "048cd05912b52da7ba8615328bd93ccc654cec704a7b52d5c9f850255caa5730",
              "Effective property use, weekends, local tags, and targets.", 18, "MIG-VERIFY-0003",
              {"property_use_profiles", "weekend_configurations", "date_tags",
               "date_tag_assignments", "local_metric_targets"}),
        entry(4, "0004-stays-income", "0003-effective-config",
              "schema-v4|stays|stay_nightly_values|income_transactions|exact-nightly-provenance|"
              "source-idempotency|atomic-stay-bundle",
              "7826b3ce77d7bbb71197f8a65e8b01b1c37dac1e1fcd417a7f0feddba1c5e020",
              "Stays, nightly provenance, and income transactions.", 18, "MIG-VERIFY-0004",
              {"stays", "stay_nightly_values", "income_transactions"}),
        entry(5, "0005-expense-authority", "0004-stays-income",
              "schema-v5|expense_categories|expenses|stable-built-in-key|one-original-authority|"
              "normalized-target-snapshot|authority-revision",
              "146c8a81e1ce15224de246a147249331c77975c82925ba80b5f82fc67af579ef",
              "Expense categories and authoritative original expenses.", 18, "MIG-VERIFY-0005",
              {"expense_categories", "expenses"}),
        entry(6, "0006-stage-a-allocation", "0005-expense-authority",
              "schema-v6|expense_property_allocations|allocation_membership_snapshots|draft-commit|"
              "exact-sum-currency|immutable-membership|idempotency",
              "321505a9eabdb8ef95c03901c7af98bda3c4504e963ac2cefbf3a0464192c3dc",
              "Stage A property shares and immutable membership snapshots.", 18, "MIG-VERIFY-0006",
              {"expense_property_allocations", "allocation_membership_snapshots"}),
        entry(7, "0007-stage-b-rental-use", "0006-stage-a-allocation",
              "schema-v7|rental_use_allocation_results|rental_use_result_source_stays|draft-commit|"
              "authority-basis|result-remainder|immutable-provenance|stale-review",
              "b0656f08e511814acfbca4aaa211cb8d910b45e842dea4cc4bb0d22d66900dab",
              "Stage B rental-use results and immutable source provenance.", 18, "MIG-VERIFY-0007",
              {"rental_use_allocation_results", "rental_use_result_source_stays"}),
        entry(8, "0008-recurring-expenses", "0007-stage-b-rental-use",
              "schema-v8|recurring_expense_templates|recurring_expense_occurrences|supplied-"
              "schedule-semantics|immutable-effective-inputs|immutable-membership|explicit-"
              "confirmation|atomic-expense-link|idempotent-occurrence",
              "957f992e805bc7d4cc9e848e88559e669639a260d7f00b170bff195d803aaec2",
              "Recurring templates and immutable occurrence snapshots.", 18, "MIG-VERIFY-0008",
              {"recurring_expense_templates", "recurring_expense_occurrences"}),
        entry(9, "0009-document-persistence", "0008-recurring-expenses",
              "schema-v9|attachment_metadata|document_extraction_jobs|document_pages|document_"
              "candidate_fields|document_confirmations|document_local_mappings|document_record_"
              "links|metadata-only|explicit-confirmation|atomic-link|duplicate-fingerprints|read-"
              "only-reconciliation",
              "51308385a56166853738640a3a5b6b5e35fbc9f21f65329c060346356d8ef3d1",
              "Attachment metadata and explicit document review provenance.", 18, "MIG-VERIFY-0009",
              {"attachment_metadata", "document_extraction_jobs", "document_pages",
               "document_candidate_fields", "document_local_mappings", "document_confirmations",
               "document_record_links"}),
        entry(10, "0010-import-provenance", "0009-document-persistence",
              "schema-v10|import_batches|import_rows|import_listing_mappings|import_record_links|"
              "sanitized-provenance|atomic-commit-rollback|int-014",
              "34043c5b510f1e1dab2a92d00f666dc2c36163123930010f0f8e8c442fba600c",
              "Sanitized import provenance, atomic commit, and rollback.", 18, "MIG-VERIFY-0010",
              {"import_batches", "import_listing_mappings", "import_rows", "import_record_links"}),
        entry(11, "0011-configuration-and-history", "0010-import-provenance",
              "schema-v11|dashboard_definitions|dashboard_widget_instances|saved_comparisons|saved_"
              "rankings|tax_year_records|tax_checklist_items|tax_allocation_reviews|html_export_"
              "manifests|backup_history|versioned-bounded-json|resolved-periods|safe-artifact-"
              "metadata|int-015|int-016",
              "7e0a3bae77cac89690e620d70b2879a310d71ae482092555c4952bd881998bc3",
              "Versioned dashboard, analysis, tax, export, and backup history.", 18,
              "MIG-VERIFY-0011",
              {"dashboard_definitions", "dashboard_widget_instances", "saved_comparisons",
               "saved_rankings", "tax_year_records", "tax_checklist_items",
               "tax_allocation_reviews", "html_export_manifests", "backup_history"}),
        entry(
            12, "0012-repository-contracts", "0011-configuration-and-history",
            "schema-v12|property-lifecycle-fields|group-order-version|membership-order-version|"
            "recent-scope-preferences|property-cover-associations|income-adjustment-links|"
            "optimistic-revisions|bounded-query-indexes",
            "79dbfa3ff588a16d098b01b0782b404808c4e309c90fd48c542b11d20dac637b",
            "Repository lifecycle fields, preferences, cover links, and income adjustments.", 18,
            "MIG-VERIFY-0012",
            {"property_lifecycle_extensions", "property_group_lifecycle_extensions",
             "membership_order_extensions", "scope_preference_extensions", "stay_record_extensions",
             "income_record_extensions", "property_cover_associations"}),
        entry(13, "0013-property-group-persistence", "0012-repository-contracts",
              "schema-v13|property-group-notes|deterministic-group-extension-backfill|fingerprint-"
              "bound-empty-group-delete|preserve-membership-history",
              "b7bc7a57c5ccac6f54364feff43d3b491c73e3a2ea53116420fe12ccf7c33a0d",
              "Property-group notes, deterministic lifecycle backfill, and safe empty-group "
              "deletion.",
              18, "MIG-VERIFY-0013",
              {"property_groups", "property_group_lifecycle_extensions",
               "property_group_memberships", "membership_order_extensions"}),
        entry(14, "0014-date-tag-lifecycle", "0013-property-group-persistence",
              "schema-v14|date-tag-optimistic-edit|archive-restore|atomic-range-assignment|stable-"
              "identity|preserve-assignment-history",
              "ebae1cdd629b087657b5387ac043d961a8a39bd9db35a719d89cec018f5bba1f",
              "Optimistic date-tag edit, archive/restore, and atomic local-date range assignment.",
              18, "MIG-VERIFY-0014", {"date_tags", "date_tag_assignments"}),
        entry(15, "0015-local-target-dimension-lifecycle", "0014-date-tag-lifecycle",
              "schema-v15|explicit-target-dimension|overall-month-season-day-tag|dimension-aware-"
              "overlap|optimistic-archive-restore|stable-target-history",
              "1915a39ecc777a72bf083810275557fdafe5806a90dac916138ff942d82e8b70",
              "Explicit local-target dimensions and optimistic stable-ID archive/restore.", 18,
              "MIG-VERIFY-0015", {"local_metric_targets"}),
        entry(16, "0016-canonical-portfolio-settings", "0015-local-target-dimension-lifecycle",
              "schema-v16|canonical-portfolio-settings|region|default-time-zone|default-date-range|"
              "theme-preference|backup-reminder|default-saved-comparison|optimistic-updates",
              "fdee59ec7bb32645ad73a5b9174114c6147e483c979e339579136b0835ee85a2",
              "Canonical regional, display, reminder, and cross-feature portfolio settings.", 18,
              "MIG-VERIFY-0016", {"portfolio_settings"}),
        entry(
            17, "0017-canonical-manual-income-persistence", "0016-canonical-portfolio-settings",
            "schema-v17|manual-income-persistence|stay-lifecycle|financial-treatment|manual-source|"
            "request-id|entry-group|audit-correlation|atomic-income-bundle",
            "d858d30f703be0c673afd21e239b64fd63d9bca1a4b620dd1f795b41e97ad2c2",
            "Canonical manual-income lifecycle, treatment, source, request, group, and audit "
            "persistence.",
            18, "MIG-VERIFY-0017",
            {"stays", "stay_record_extensions", "income_transactions", "income_record_extensions"}),
        entry(18, "0018-income-adjustment-persistence", "0017-canonical-manual-income-persistence",
              "schema-v18|income-adjustment|signed-nightly-adjustment|immutable-original|duplicate-"
              "provenance|request-idempotency|append-only-adjustment-nightly",
              "7960181f10a2bcab841028de202cfeefe5980fac7a5ad050e82bd48ddb9d18d6",
              "Canonical signed income-adjustment nightly rows and duplicate provenance.", 18,
              "MIG-VERIFY-0018",
              {"income_transactions", "income_record_extensions",
               "income_adjustment_nightly_values"}),
        entry(19, "0019-income-detail-lifecycle-persistence", "0018-income-adjustment-persistence",
              "schema-v19|income-group-detail|optimistic-edit-preview|archive-restore|hard-delete-"
              "impact|stale-fingerprint|durable-operation-receipt|controlled-financial-field-edit|"
              "controlled-archive-restore",
              "7511ba12e8593c713f024da3b6db80c748ef7d04ac440fc8a597dd4126d298f7",
              "Canonical grouped income detail, edit, and lifecycle operation receipts.", 19,
              "MIG-VERIFY-0019", {"stays", "income_transactions", "income_operation_receipts"}),
        entry(20, "0020-rented-night-override-persistence",
              "0019-income-detail-lifecycle-persistence",
              "schema-v20|property-period-rented-night-override|append-only-version|optimistic-"
              "create-replace-end|explicit-confirmation|derived-comparison|idempotent-command|"
              "sanitized-audit",
              "a0dea89873c74babe641853026510ce7b029bb542149a76423ae40da0a0354a8",
              "Canonical append-only property-period rented-night override versions.", 20,
              "MIG-VERIFY-0020", {"rented_night_override_versions"}),
        entry(21, "0021-property-listing-platform-persistence",
              "0020-rented-night-override-persistence",
              "schema-v21|property-listing-platforms|uuidv7-association|lowercase-hex-validation|"
              "built-in-custom-identity|display-safe-unicode-label-v1|archive-history|optimistic-"
              "version|unambiguous-airbnb-mapping-backfill",
              "0ba092b47fd12a82a8936690509bac2754b81b004e2d9a3e90a347560d447fcd",
              "UUIDv7 property listing-platform associations with display-safe labels, archive "
              "history, and unambiguous Airbnb mapping backfill.",
              21, "MIG-VERIFY-0021", {"property_listing_platforms"}),
        entry(22, "0022-shared-target-membership-snapshot",
              "0021-property-listing-platform-persistence",
              "schema-v22|retained-shared-target-membership|immutable-snapshot|no-property-shares|"
              "stale-membership-rejection",
              "33da0ca089e72b3fce073a2dab8bfe6c12f5e029d4055d6c66d1b6e010285ffd",
              "Immutable resolved-property snapshots for retained shared targets without "
              "fabricated property allocation rows.",
              22, "MIG-VERIFY-0022", {"expenses", "allocation_membership_snapshots"}),
        entry(23, "0023-rental-use-profile-reference", "0022-shared-target-membership-snapshot",
              "schema-v23|rental-use-profile-reference|area-method-whole-period|custom-"
              "professional-overlap|single-current-result",
              "3b1dd3b9049c16ac172981667c139087f7d8b462d130669a93beecdd13007182",
              "Refreshes Stage B validation so area methods require one whole-period profile while "
              "explicit custom and professional methods retain an overlapping reference profile.",
              23, "MIG-VERIFY-0023",
              {"rental_use_allocation_results", "rental_use_result_source_stays"}),
        entry(24, "0024-expense-stay-link", "0023-rental-use-profile-reference",
              "schema-v24|expense-stay-link|append-only-version|property-compatible|optimistic-"
              "link-replace-unlink|source-authority-revision|sanitized-audit",
              "131cd8a99a50c374fac95d816b05a47138e7a50fa1491d9d5b39929acba2d697",
              "Canonical append-only property-compatible expense-to-stay link versions.", 24,
              "MIG-VERIFY-0024", {"expense_stay_links"}),
        entry(25, "0025-recurring-expense-metadata", "0024-expense-stay-link",
              "schema-v25|recurring-expense-fixed-variable-amount-mode|explicit-confirmed-amount|"
              "treatment-documentation-service-period-snapshot|schema-v24-fixed-backfill|"
              "idempotent-confirmation",
              "55bf4296bb9d4109590e2882f92a1985329f81b6ff153c0452ad6debfb7efd75",
              "Adds first-class variable reminders, confirmed occurrence amounts, and treatment, "
              "documentation, and service-period snapshots.",
              25, "MIG-VERIFY-0025",
              {"recurring_expense_templates", "recurring_expense_occurrences"}),
        entry(26, "0026-recurring-occurrence-drafts", "0025-recurring-expense-metadata",
              "schema-v26|one-canonical-draft-per-recurring-occurrence|optimistic-draft-version|"
              "draft-fingerprint|immutable-source-snapshot|safe-unskip|atomic-draft-confirmation|"
              "final-draft-expense-provenance",
              "ff68d96bb8729ebf31ef65629366452cf734226dfe133c3713cf19f19f3db798",
              "Adds versioned recurring occurrence confirmation drafts, safe unskip, and "
              "final-draft expense provenance.",
              26, "MIG-VERIFY-0026",
              {"recurring_expense_templates", "recurring_expense_occurrences",
               "recurring_expense_occurrence_drafts"}),
        entry(27, "0027-attachment-lifecycle-persistence", "0026-recurring-occurrence-drafts",
              "schema-v27|stable-attachment-aggregate|immutable-attachment-revisions|atomic-"
              "current-revision-pointer|generic-many-to-many-owner-links|backup-export-review-"
              "holds|optimistic-impact-fingerprint|pending-delete-delete-failed-deleted|schema-v26-"
              "lossless-backfill",
              "dda2d24d7ababd9d0279e730234fa055e6fd93db779fe324f000af34b06f18cb",
              "Adds canonical attachment revisions, owner links, retention holds, and truthful "
              "deletion lifecycle persistence.",
              27, "MIG-VERIFY-0027",
              {"attachment_metadata", "attachment_revisions", "attachment_owner_links",
               "attachment_retention_holds"}),
        entry(
            28, "0028-document-extraction-checkpoint-persistence",
            "0027-attachment-lifecycle-persistence",
            "schema-v28|document-extraction-checkpoint|immutable-revision-binding|input-policy-"
            "version|normalization-version|optimistic-job-version|page-state|timing-bucket|"
            "candidate-idempotency|legacy-nonresumable",
            "59057b3bcc8653d2d159a5c799ad9c3aff82a10598633b23da56573eb0617235",
            "Exact-revision document extraction checkpoints and idempotent page/candidate retries.",
            28, "MIG-VERIFY-0028",
            {"document_extraction_job_checkpoints", "document_page_checkpoints",
             "document_candidate_idempotency"}),
        entry(29, "0029-document-candidate-provenance",
              "0028-document-extraction-checkpoint-persistence",
              "schema-v29|candidate-value-type|provenance-kind|rule-version|quality-codes|conflict-"
              "group|alternatives|canonical-disposition|reprocess-lineage|immutable-confirmation|"
              "legacy-preservation",
              "6562af731a4c4c76503986301243eedff49a87b25cd7b8f11cea053aa27fe4e2",
              "Complete minimized document candidate provenance, alternatives, disposition, and "
              "reprocess lineage.",
              29, "MIG-VERIFY-0029",
              {"document_extraction_jobs", "document_candidate_fields",
               "document_candidate_alternatives"}),
        entry(30, "0030-document-confirmation-commit", "0029-document-candidate-provenance",
              "schema-v30|document-confirmation-batch|candidate-decisions|record-intents|"
              "destination-results|durable-reminders|atomic-replay",
              "894e6e62203058d87884ca922f86ddc6c37024083736527c30dee168af4e6e30",
              "Atomic document confirmation batch receipts and durable local reminders.", 30,
              "MIG-VERIFY-0030",
              {"document_confirmation_batches", "document_confirmation_batch_decisions",
               "document_confirmation_batch_intents", "document_reminders"}),
        entry(31, "0031-dashboard-scope-default-persistence", "0030-document-confirmation-commit",
              "schema-v31|dashboard_scope_defaults|portfolio-group-property|one-default-per-scope-"
              "kind|same-portfolio-active-dashboard|optimistic-version|legacy-active-scope-default-"
              "backfill|sanitized-audit",
              "26a8b360804eee6ed5c196d0c78c5f8227a784f2da028bc15b4fa1e8f7550d87",
              "Independent versioned dashboard defaults for portfolio, property-group, and "
              "property scopes.",
              31, "MIG-VERIFY-0031", {"dashboard_scope_defaults"}),
        entry(32, "0032-scoped-counterparty-directory", "0031-dashboard-scope-default-persistence",
              "schema-v32|typed-counterparty-directory|vendor-supplier-utility-lender|category-and-"
              "property-applicability|approved-alias-exact-match|stable-reference-and-committed-"
              "name-snapshot|legacy-label-unresolved",
              "b8a9e55fb8d6e5d7f9245351ab0bf3f3391896aa05f62d55f205df708b019d87",
              "Typed scoped counterparty directories and immutable committed-name references.", 32,
              "MIG-VERIFY-0032",
              {"counterparty_directory_entries", "counterparty_directory_aliases",
               "counterparty_eligible_categories", "counterparty_selected_properties",
               "expense_category_counterparty_kinds", "counterparty_references"}),
        entry(33, "0033-tax-organization-checklists", "0032-scoped-counterparty-directory",
              "schema-v33|versioned-expected-document-checklists|portfolio-group-property-tax-year-"
              "notes|template-suggestions-preserve-overrides|attachment-reconciliation|optimistic-"
              "revision|legacy-tax-organization-backfill|private-export-explicit-selection",
              "ef22faca7f440781e1e8107735052d6bb2bc7dfa0d0add39c0fcb5bd3ef04797",
              "Versioned scoped expected-document checklists and private tax-year notes.", 33,
              "MIG-VERIFY-0033",
              {"tax_organization_checklist_items", "tax_organization_checklist_item_versions",
               "tax_organization_notes", "tax_organization_note_versions"}),
        entry(34, "0034-recurring-service-period-boundary", "0033-tax-organization-checklists",
              "schema-v34|recurring-confirmation-inclusive-draft-to-exclusive-expense|new-"
              "confirmations-only|paired-null-periods|reject-unrepresentable-end|immutable-legacy-"
              "financial-authority|all-other-confirmation-guards-retained",
              "f420aa271afcb725d4c0d0cc021c2bf0bce74d101ed1891df80147afeb20a3b0",
              "Retain the final recurring service day on new confirmations without rewriting saved "
              "history.",
              34, "MIG-VERIFY-0034",
              {"recurring_expense_occurrences", "recurring_expense_occurrence_drafts", "expenses"}),
        entry(
            35, "0035-workspace-display-preferences", "0034-recurring-service-period-boundary",
            "schema-v35|portfolio-settings-workspace-preferences-json|nullable-legacy-defaults|"
            "versioned-stable-ids|display-only|independent-column-cas|financial-records-unchanged",
            "c130f79c27716a38954909f7ad1f2c707a18233c9486b6166bd465c2f8d76481",
            "Add versioned workspace shortcut order and visibility without changing financial "
            "records.",
            35, "MIG-VERIFY-0035", {"portfolio_settings"}),
        entry(36, "0036-mortgage-source-reconciliation", "0035-workspace-display-preferences",
              "schema-v36|one-mortgage-source-owner|nullable-principal-zero-interest-escrow|typed-"
              "obligation-coverage|cross-year-source-reference-year-overlap|immutable-source-"
              "revisions-category-confirmations|explicit-supersession-source-invalidation|"
              "idempotent-atomic-operations|no-component-expenses",
              "69fcb4bc1f2326aedd843c5586f90a4567d24b54b4f3be04be7a32307176f290",
              "Add canonical monthly mortgage and annual category source ownership with retained "
              "reconciliation history.",
              36, "MIG-VERIFY-0036",
              {"mortgage_obligations", "mortgage_records", "mortgage_record_revisions",
               "mortgage_confirmations", "mortgage_operations"}),
        entry(37, "0037-mortgage-planning-preference", "0036-mortgage-source-reconciliation",
              "schema-v37|property-scoped-successful-monthly-principal-planning-default|immutable-"
              "source-choice-json|legacy-default-false|no-amount-or-history-rewrite",
              "e81da47dbea51d066df7ff331812da4b6e385dc59d20aa029ea90b446e86bd60",
              "Remember the successful monthly principal planning choice per property without "
              "changing prior mortgage evidence.",
              37, "MIG-VERIFY-0037", {"mortgage_property_preferences"}),
        entry(38, "0038-property-initial-area-history", "0037-mortgage-planning-preference",
              "schema-v38|initial-property-area-covers-history|same-create-command-only|preserve-"
              "later-effective-dates-and-financial-revisions|audited-data-repair",
              "397a92892661c0a47a560949e5d360f05e0363650e711acc60dffc93a047f4a8",
              "Extend proven initial property area setup to historical records; retain later area "
              "changes and original financial evidence.",
              38, "MIG-VERIFY-0038", {"property_use_profiles", "audit_events"}),
        entry(39, "0039-income-net-payout", "0038-property-initial-area-history",
              "schema-v39|income-net-payout-treatment|preserve-existing-income-and-links|net-is-"
              "not-gross|unknown-fees-remain-unknown",
              "92fafaaaf6b82b6bd221befcdc17b8d6e113cfbf7142e9a8420f91681c7ce13e",
              "Support explicitly net rental payouts without inventing gross income or platform "
              "fees.",
              39, "MIG-VERIFY-0039", {"income_record_extensions"}),
        entry(
            40, "0040-income-fee-breakdown", "0039-income-net-payout",
            "schema-v40|income-payout-breakdown-json|remembered-property-platform-fee-rates|actual-"
            "payout-unchanged|documented-import-replaces-estimate|verified-existing-income-link",
            "584f980e4b5bde700bd29fc65de57bd42e153373458f9452bea577db126b745d",
            "Preserve estimated payout breakdowns and property/platform fee preferences.", 40,
            "MIG-VERIFY-0040", {"income_record_extensions", "income_fee_preferences"}),
        entry(41, "0041-income-fee-schedule", "0040-income-fee-breakdown",
              "schema-v41|property-platform-fee-schedule|booking-made-cutoff|approximation-"
              "provenance|no-record-rewrite",
              "54b94c8f71e1f2b4c0433a69217110e21dd7d35865d92d1f46c752a5a63d18f2",
              "Store user-approved property/platform fee changes for automatic estimates.", 41,
              "MIG-VERIFY-0041", {"income_fee_schedules"}),
        entry(42, "0042-import-reconciliation-links", "0041-income-fee-schedule",
              "schema-v42|import-links-unique-per-batch-record|retain-original-ownership|no-record-"
              "rewrite",
              "b1f92ff83e31986f0a999fe53c972560029d3a73027d40654fe1694e948b4f14",
              "Keep both import histories when documented earnings enrich an existing payout.", 42,
              "MIG-VERIFY-0042", {"import_record_links"}),
        entry(43, "0043-income-booking-metadata", "0042-import-reconciliation-links",
              "schema-v43|optional-income-and-stay-booking-metadata|source-booked-on-and-stay-"
              "dates|payout-reference-not-booking-identity|no-financial-or-occupancy-rewrite",
              "701f26e7dc2d7842a1dbf63406853234163cf22716d18f19075db8d24505013c",
              "Retain optional booking dates and payout references with imported records.", 43,
              "MIG-VERIFY-0043", {"income_record_extensions", "stay_record_extensions"}),
        entry(44, "0044-import-stay-links", "0043-income-booking-metadata",
              "schema-v44|supplement-committed-earnings-stay-link|verified-existing-income-"
              "authority|retain-immutable-import-source-and-rollback-ownership",
              "cddf51af23a2d80174038e1c8ebbadcf551e592785672b6394a8e1ad58041de1",
              "Allow missing imported stays to be restored with their original undo history.", 44,
              "MIG-VERIFY-0044", {"import_record_links"}),
        entry(45, "0045-expense-payment-date", "0044-import-stay-links",
              "schema-v45|optional-expense-paid-in-full-date|unknown-stays-null|bill-and-service-"
              "dates-unchanged|no-inferred-tax-year",
              "da32948659b3c208d4c144c9a081da48aea3b8bcfe1b67202767ea0776923763",
              "Keep user-supplied payment timing separate from bill and service dates.", 45,
              "MIG-VERIFY-0045", {"expenses"}),
        entry(46, "0046-rental-use-stay-dates", "0045-expense-payment-date",
              "schema-v46|rental-use-stay-date-evidence|optional-nightly-price-row|confirmed-"
              "completed-stays-only|preserve-existing-sources-and-money|stale-on-service-period-"
              "and-stay-eligibility-change",
              "872097a18a43a73b23db30cd72f0a21b2e957c9995d91452259d7a8b5db8af63",
              "Allow confirmed stay dates to support rental share without nightly prices.", 46,
              "MIG-VERIFY-0046", {"rental_use_result_source_stays"}),
        entry(47, "0047-utility-services", "0046-rental-use-stay-dates",
              "schema-v47|expense-categories-utility-service-flag|default-false|preserve-existing-"
              "category-identities-and-provider-services",
              "1282c23048674a14e61878a3f8b094a62444bc47136ff466ffa27513dad7dd23",
              "User-defined utility services share the category and provider directory.", 47,
              "MIG-VERIFY-0047", {"expense_categories"}),
        entry(48, "0048-utility-bill-services", "0047-utility-services",
              "schema-v48|expense-utility-service-ids|empty-legacy|one-bill-one-total",
              "1b6fa6f304c8ff0b6140e281ca859e94a2f3b64dcd34d1342547b29e527cc944",
              "Preserve the services covered by one utility bill without duplicating costs.", 48,
              "MIG-VERIFY-0048", {"expenses"}),
        entry(49, "0049-utility-bill-identity", "0048-utility-bill-services",
              "schema-v49|expense-utility-bill-number|provider-scoped-review|legacy-preserved",
              "13fac4c31ed15274a11e557d963996e8c6449c008736997df06e5a53a46e9e4c",
              "Keep optional bill numbers separate from immutable import identities.", 49,
              "MIG-VERIFY-0049", {"expenses"}),
        entry(50, "0050-document-draft-publication", "0049-utility-bill-identity",
              "schema-v50|explicit-unlinked-pending-draft-ocr|staged-draft-delete|atomic-source-"
              "publication",
              "f80e108c4748f5444b39a0b28254b83c92693b83d3548788384d2cecf6afc94e",
              "Allow reading and discarding temporary document drafts before financial save; "
              "preserve all saved documents.",
              50, "MIG-VERIFY-0050",
              {"attachment_metadata", "attachment_revisions", "document_extraction_jobs"}),
        entry(51, "0051-expense-receipt-selection", "0050-document-draft-publication",
              "schema-v51|expenses-receipt-selection-json|selected-items-and-sales-tax|legacy-null",
              "f7f3d69ab53233e6868dc7f2f0819981b4d8ee94d24ad5a19da9ef8078311da0",
              "Retain reviewed receipt items and sales-tax calculations with one expense.", 51,
              "MIG-VERIFY-0051", {"expenses"}),
        entry(52, "0052-document-server-result", "0051-expense-receipt-selection",
              "schema-v52|immutable-signed-ocr-response-bytes|lazy-payload|exact-upload-derivative|"
              "checkpoint-sha256-marker|legacy-null|revision-delete-purges-payload|portable-"
              "payload-null",
              "9c696902ba80e87df5b2971520f19816bc435fb133c940cd647d0d4883c1d118",
              "Retain source-bound server OCR results for later consented corrections.", 52,
              "MIG-VERIFY-0052",
              {"document_server_results", "document_extraction_job_checkpoints"}),
        entry(53, "0053-source-linked-reimbursements", "0052-document-server-result",
              "schema-v53|source-property-component-claims|immutable-version-history|atomic-"
              "idempotent-group-settlements|no-financial-postings",
              "b5fb760af2e46d1a67c4381b250b1b04d9f609736970a88036826898c0204484",
              "Local source-linked reimbursements with immutable repayment history.", 53,
              "MIG-VERIFY-0053",
              {"reimbursement_claims", "reimbursement_claim_versions", "reimbursement_operations"}),
        entry(54, "0054-reimbursement-year-end-checks", "0053-source-linked-reimbursements",
              "schema-v54|property-year-currency-escrow-settlement|append-only-versions|source-"
              "bound-confirmation|no-financial-postings",
              "2464c893f9d9edb142ee593db0f93423b790213767c7e7a20c8a42fcc9948d46",
              "Reviewed escrow reimbursement year-end checks and settlement history.", 54,
              "MIG-VERIFY-0054", {"reimbursement_year_end_checks"}),
        entry(55, "0055-shared-building-history", "0054-reimbursement-year-end-checks",
              "schema-v55|opt-in-building-layout-history|explicit-physical-space-mapping|append-"
              "only-profile-versions|initial-historical-baseline|no-source-cost-clones|canonical-"
              "expense-allocation-basis|private-exclusion-conservation|captured-building-"
              "membership|dated-rental-use-proof|typed-mortgage-building-targets",
              "8ac613c12b677fb48ff78015ab29a02bfa6de2f9d4da484d3dbda25bf61360e6",
              "Effective-dated shared-building configuration without changing existing groups or "
              "costs.",
              55, "MIG-VERIFY-0055",
              {"shared_building_versions", "expense_building_allocation_basis"}),
        entry(56, "0056-platform-annual-reconciliation", "0055-shared-building-history",
              "schema-v56|append-only-platform-annual-revisions|explicit-controls-not-ledger|"
              "retained-exact-source-revisions|atomic-operation-identity|source-review-holds",
              "42c7bf7439d819c843d0e146462328ddc71a227e14982c20a87e85cf0f2381dd",
              "Platform annual comparisons and source-linked control history, without income "
              "postings.",
              56, "MIG-VERIFY-0056", {"platform_annual_revisions", "platform_annual_sources"}),
        entry(57, "0057-expense-category-lifecycle", "0056-platform-annual-reconciliation",
              "schema-v57|unused-custom-category-delete|retain-canonical-built-ins|foreign-key-"
              "reference-protection|no-record-reclassification",
              "b9f0e06fd527f068618d3ebb225941e70bd268d6e8cd72d2cebdcec1362a7e8b",
              "Allow confirmed deletion of unused custom expense categories, retaining built-in "
              "categories and existing records.",
              57, "MIG-VERIFY-0057", {"expense_categories"}),
        entry(58, "0058-import-cancellation-links", "0057-expense-category-lifecycle",
              "schema-v58|reviewed-reservations-cancellation-links|matching-property-reference|"
              "preserve-original-stay-ownership-money-source-and-rollback-guards",
              "7ebc9eaf00f543883446742b30cc7d1d80453efb1a0954acae5cde61d02a7f5f",
              "Link reviewed cancellation evidence to existing earnings bookings without "
              "transferring ownership.",
              58, "MIG-VERIFY-0058", {"stays", "stay_record_extensions", "import_record_links"}),
        entry(59, "0059-year-archive-receipts", "0058-import-cancellation-links",
              "schema-v59|readable-year-archives|receipt-and-post-commit-file-cleanup|no-removed-"
              "financial-payload|explicit-transactional-delete-lifecycle|unchanged-ordinary-append-"
              "only-guards",
              "c873b8b165fb35e3fc822875ce69ee6d691c118f23b379dc66ad8a1894e12bc5",
              "Record verified year offloads and restart-safe document cleanup without retaining "
              "another ledger.",
              59, "MIG-VERIFY-0059", {"year_archive_receipts", "year_archive_cleanup"}),
        entry(60, "0060-rental-use-booked-nights", "0059-year-archive-receipts",
              "schema-v60|cost-planning-confirmed-booked-and-completed-stay-evidence|retain-date-"
              "property-review-archive-and-price-version-guards|flag-affected-saved-shares-for-"
              "review-preserve-money-and-history",
              "f240e0c56c8312551fdaafe5021735a770b9982237537f9b745b344cea9fe806",
              "Allow confirmed bookings in cost-sharing evidence and flag affected saved shares "
              "for review without rewriting money.",
              60, "MIG-VERIFY-0060", {"rental_use_result_source_stays", "stay_record_extensions"}),
        entry(61, "0061-attachment-metadata-constraints", "0060-rental-use-booked-nights",
              "schema-v61|canonical-attachment-lifecycle-checks|preserve-rows-links-triggers|"
              "atomic-legacy-repair",
              "2aec1d571f10f6cc8dc1e1b7395e671006db92d26a9d7d47434617d73ff0cd9b",
              "Bring legacy attachment metadata checks into parity with fresh databases without "
              "changing saved data.",
              61, "MIG-VERIFY-0061",
              {"attachment_metadata", "attachment_revisions", "attachment_owner_links"}),
    };
}

QString hashOf(const QString& text) {
    return base::Sha256::hexDigest(text.toUtf8());
}

QString checksumOfVersion(int version) {
    return hashOf(portfolioMigrationRegistry().at(version - 1).checksumSource());
}

}  // namespace

const QList<PortfolioMigrationDescriptor>& portfolioMigrationRegistry() {
    static const QList<PortfolioMigrationDescriptor> registry = buildRegistry();
    return registry;
}

std::expected<void, CorruptPortfolioMetadata> validatePortfolioMigrationRegistry() {
    return validatePortfolioMigrationRegistry(portfolioMigrationRegistry());
}

std::expected<void, CorruptPortfolioMetadata> validatePortfolioMigrationRegistry(
    const QList<PortfolioMigrationDescriptor>& registry) {
    std::optional<QString> previousId;
    int position = 0;
    for (const PortfolioMigrationDescriptor& descriptor : registry) {
        ++position;
        const QString computed = hashOf(descriptor.checksumSource());
        const QString prefix = QStringLiteral("%1").arg(position, 4, 10, QLatin1Char('0'));
        const bool valid =
            descriptor.version() == position && descriptor.predecessorId() == previousId &&
            descriptor.migrationId().left(4) == prefix && computed == descriptor.checksum() &&
            descriptor.version() >= 1 && descriptor.registeredInVersion() >= descriptor.version();
        if (!valid) {
            return std::unexpected(CorruptPortfolioMetadata(QStringLiteral("migration_registry_") +
                                                            descriptor.migrationId()));
        }
        previousId = descriptor.migrationId();
    }
    return {};
}

std::expected<PortfolioMigrationDescriptor, UnsupportedPortfolioSchema> migrationForVersion(
    int version) {
    if (version < 1 || version > portfolioSchemaVersion) {
        return std::unexpected(UnsupportedPortfolioSchema());
    }
    return portfolioMigrationRegistry().at(version - 1);
}

QString initialMigrationChecksum() {
    return checksumOfVersion(1);
}
QString scopeMigrationChecksum() {
    return checksumOfVersion(2);
}
QString effectiveConfigurationMigrationChecksum() {
    return checksumOfVersion(3);
}
QString incomeMigrationChecksum() {
    return checksumOfVersion(4);
}
QString expenseMigrationChecksum() {
    return checksumOfVersion(5);
}
QString stageAAllocationMigrationChecksum() {
    return checksumOfVersion(6);
}
QString rentalUseMigrationChecksum() {
    return checksumOfVersion(7);
}
QString recurringExpenseMigrationChecksum() {
    return checksumOfVersion(8);
}
QString documentPersistenceMigrationChecksum() {
    return checksumOfVersion(9);
}
QString importPersistenceMigrationChecksum() {
    return checksumOfVersion(10);
}
QString configurationHistoryMigrationChecksum() {
    return checksumOfVersion(11);
}
QString repositoryContractMigrationChecksum() {
    return checksumOfVersion(12);
}
QString propertyGroupPersistenceMigrationChecksum() {
    return checksumOfVersion(13);
}
QString dateTagLifecycleMigrationChecksum() {
    return checksumOfVersion(14);
}
QString localTargetDimensionMigrationChecksum() {
    return checksumOfVersion(15);
}
QString portfolioSettingsMigrationChecksum() {
    return checksumOfVersion(16);
}
QString manualIncomePersistenceMigrationChecksum() {
    return checksumOfVersion(17);
}
QString incomeAdjustmentPersistenceMigrationChecksum() {
    return checksumOfVersion(18);
}
QString incomeLifecyclePersistenceMigrationChecksum() {
    return checksumOfVersion(19);
}
QString rentedNightOverridePersistenceMigrationChecksum() {
    return checksumOfVersion(20);
}
QString propertyListingPlatformMigrationChecksum() {
    return checksumOfVersion(21);
}
QString sharedTargetSnapshotMigrationChecksum() {
    return checksumOfVersion(22);
}
QString rentalUseProfileReferenceMigrationChecksum() {
    return checksumOfVersion(23);
}
QString expenseStayLinkMigrationChecksum() {
    return checksumOfVersion(24);
}
QString recurringExpenseMetadataMigrationChecksum() {
    return checksumOfVersion(25);
}
QString recurringOccurrenceDraftMigrationChecksum() {
    return checksumOfVersion(26);
}
QString attachmentLifecyclePersistenceMigrationChecksum() {
    return checksumOfVersion(27);
}
QString extractionCheckpointPersistenceMigrationChecksum() {
    return checksumOfVersion(28);
}
QString candidateProvenanceMigrationChecksum() {
    return checksumOfVersion(29);
}
QString documentConfirmationCommitMigrationChecksum() {
    return checksumOfVersion(30);
}
QString dashboardScopeDefaultMigrationChecksum() {
    return checksumOfVersion(31);
}
QString counterpartyDirectoryMigrationChecksum() {
    return checksumOfVersion(32);
}
QString taxOrganizationChecklistMigrationChecksum() {
    return checksumOfVersion(33);
}
QString recurringServicePeriodMigrationChecksum() {
    return checksumOfVersion(34);
}
QString workspacePreferencesMigrationChecksum() {
    return checksumOfVersion(35);
}
QString mortgageMigrationChecksum() {
    return checksumOfVersion(36);
}
QString mortgagePlanningMigrationChecksum() {
    return checksumOfVersion(37);
}
QString propertyInitialAreaMigrationChecksum() {
    return checksumOfVersion(38);
}
QString incomeNetPayoutMigrationChecksum() {
    return checksumOfVersion(39);
}
QString incomeFeeBreakdownMigrationChecksum() {
    return checksumOfVersion(40);
}
QString incomeFeeScheduleMigrationChecksum() {
    return checksumOfVersion(41);
}
QString importReconciliationLinksMigrationChecksum() {
    return checksumOfVersion(42);
}
QString incomeBookingMetadataMigrationChecksum() {
    return checksumOfVersion(43);
}
QString importStayLinksMigrationChecksum() {
    return checksumOfVersion(44);
}
QString expensePaymentDateMigrationChecksum() {
    return checksumOfVersion(45);
}
QString rentalUseStayDatesMigrationChecksum() {
    return checksumOfVersion(46);
}
QString utilityServicesMigrationChecksum() {
    return checksumOfVersion(47);
}
QString utilityBillServicesMigrationChecksum() {
    return checksumOfVersion(48);
}
QString utilityBillIdentityMigrationChecksum() {
    return checksumOfVersion(49);
}
QString documentDraftMigrationChecksum() {
    return checksumOfVersion(50);
}
QString expenseReceiptSelectionMigrationChecksum() {
    return checksumOfVersion(51);
}
QString documentServerResultMigrationChecksum() {
    return checksumOfVersion(52);
}
QString reimbursementMigrationChecksum() {
    return checksumOfVersion(53);
}
QString reimbursementYearEndMigrationChecksum() {
    return checksumOfVersion(54);
}
QString sharedBuildingMigrationChecksum() {
    return checksumOfVersion(55);
}
QString platformAnnualMigrationChecksum() {
    return checksumOfVersion(56);
}
QString expenseCategoryLifecycleMigrationChecksum() {
    return checksumOfVersion(57);
}
QString importCancellationLinksMigrationChecksum() {
    return checksumOfVersion(58);
}
QString yearArchiveMigrationChecksum() {
    return checksumOfVersion(59);
}
QString rentalUseBookedNightsMigrationChecksum() {
    return checksumOfVersion(60);
}
QString attachmentMetadataConstraintsMigrationChecksum() {
    return checksumOfVersion(61);
}

}  // namespace corvel::data
