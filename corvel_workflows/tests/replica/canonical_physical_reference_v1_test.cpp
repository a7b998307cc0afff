#include "corvel_workflows/replica/canonical_physical_reference_v1.h"

#include "corvel_workflows/replica/replica_family_catalogue_v1.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::workflows {
namespace {

TEST(CanonicalPhysicalReferenceV1Test, CoversTheSharedTablesInSourceOrder) {
    const auto& references = canonicalPhysicalReferencesV1();
    ASSERT_EQ(references.size(), 195);
    QSet<QString> sources;
    QString previous;
    for (const auto& reference : references) {
        SCOPED_TRACE(reference.sourceTable.toStdString() + " " +
                     reference.sourceColumns.toStdString());
        EXPECT_LE(previous, reference.sourceTable);
        previous = reference.sourceTable;
        sources.insert(reference.sourceTable);
        EXPECT_FALSE(replicaFamilyOfTableV1(reference.sourceTable).isEmpty());
        EXPECT_FALSE(replicaFamilyOfTableV1(reference.targetTable).isEmpty());
        EXPECT_EQ(reference.sourceColumns.split(u' ').size(),
                  reference.targetColumns.split(u' ').size());
    }
    // Every shared table points somewhere except the portfolio, which is only ever a target.
    EXPECT_EQ(sources.size(), 93);
    for (const auto& table : replicaTablesV1()) {
        EXPECT_EQ(sources.contains(table), table != QLatin1String("portfolios"))
            << table.toStdString();
    }
}

TEST(CanonicalPhysicalReferenceV1Test, KeepsCompositeAndSelfReferences) {
    struct Case {
        const char* source;
        const char* columns;
        const char* target;
        const char* targetColumns;
    };
    const Case cases[] = {
        {"mortgage_confirmations", "record_id source_revision", "mortgage_record_revisions",
         "record_id revision"},
        {"mortgage_property_preferences", "source_record_id source_revision",
         "mortgage_record_revisions", "record_id revision"},
        {"platform_annual_sources", "portfolio_id report_id revision", "platform_annual_revisions",
         "portfolio_id report_id revision"},
        {"property_listing_platforms", "portfolio_id property_id", "properties", "portfolio_id id"},
        {"document_extraction_jobs", "reprocesses_job_id", "document_extraction_jobs", "id"},
        {"rented_night_override_versions", "predecessor_id", "rented_night_override_versions",
         "id"},
        {"tax_organization_checklist_items", "rollover_source_item_id",
         "tax_organization_checklist_items", "id"},
        {"expenses", "category_id", "expense_categories", "id"},
    };
    for (const auto& c : cases) {
        const auto& references = canonicalPhysicalReferencesV1();
        const auto found = std::find_if(references.cbegin(), references.cend(), [&](const auto& r) {
            return r.sourceTable == QLatin1String(c.source) &&
                   r.sourceColumns == QLatin1String(c.columns);
        });
        ASSERT_NE(found, references.cend()) << c.source;
        EXPECT_EQ(found->targetTable, QLatin1String(c.target));
        EXPECT_EQ(found->targetColumns, QLatin1String(c.targetColumns));
    }
}

}  // namespace
}  // namespace corvel::workflows
