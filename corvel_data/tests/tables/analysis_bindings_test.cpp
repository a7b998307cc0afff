#include "corvel_data/tables/backup_history_row.h"
#include "corvel_data/tables/date_tag_assignment_row.h"
#include "corvel_data/tables/date_tag_row.h"
#include "corvel_data/tables/html_export_manifest_row.h"
#include "corvel_data/tables/local_metric_target_row.h"
#include "corvel_data/tables/saved_comparison_row.h"
#include "corvel_data/tables/saved_ranking_row.h"
#include "corvel_data/tables/table_descriptor.h"
#include "corvel_data/tables/tax_allocation_review_row.h"
#include "corvel_data/tables/tax_checklist_item_row.h"
#include "corvel_data/tables/tax_year_record_row.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

struct AnalysisBinding {
    const TypedTable& table;
    const char* sqlName;
    const char* companion;
    int texts;
    int integers;
    int booleans;
    int constraints;
};

TEST(AnalysisBindings, DescribeEachTableWithItsKindsKeyAndChecks) {
    const AnalysisBinding bindings[] = {
        {SavedComparisonRowsTable::instance(), "saved_comparisons", "", 19, 1, 2, 17},
        {SavedRankingRowsTable::instance(), "saved_rankings", "", 18, 1, 0, 15},
        {BackupHistoryRowsTable::instance(), "backup_history", "", 9, 2, 0, 11},
        {HtmlExportManifestRowsTable::instance(), "html_export_manifests", "", 10, 2, 1, 12},
        {LocalMetricTargetRowsTable::instance(), "local_metric_targets", "", 13, 2, 0, 14},
        {DateTagRowsTable::instance(), "date_tags", "DateTagRowsCompanion", 8, 0, 0, 8},
        {DateTagAssignmentRowsTable::instance(), "date_tag_assignments",
         "DateTagAssignmentRowsCompanion", 8, 0, 0, 8},
        {TaxYearRecordRowsTable::instance(), "tax_year_records", "TaxYearRecordRowsCompanion", 7, 1,
         0, 7},
        {TaxChecklistItemRowsTable::instance(), "tax_checklist_items",
         "TaxChecklistItemRowsCompanion", 10, 0, 0, 9},
        {TaxAllocationReviewRowsTable::instance(), "tax_allocation_reviews",
         "TaxAllocationReviewRowsCompanion", 9, 0, 0, 8},
    };
    for (const AnalysisBinding& b : bindings) {
        SCOPED_TRACE(b.sqlName);
        EXPECT_EQ(b.table.tableName(), QString::fromLatin1(b.sqlName));
        EXPECT_EQ(b.table.primaryKey(), QStringList{QStringLiteral("id")});
        EXPECT_EQ(b.table.companionClassName(), QString::fromLatin1(b.companion));
        EXPECT_EQ(b.table.customConstraints().size(), b.constraints);
        int texts = 0;
        int integers = 0;
        int booleans = 0;
        for (const TypedColumn& column : b.table.columns()) {
            texts += column.kind == TypedValueKind::text ? 1 : 0;
            integers += column.kind == TypedValueKind::integer ? 1 : 0;
            booleans += column.kind == TypedValueKind::boolean ? 1 : 0;
            EXPECT_FALSE(column.hasDefault) << column.name.toStdString();
        }
        EXPECT_EQ(texts, b.texts);
        EXPECT_EQ(integers, b.integers);
        EXPECT_EQ(booleans, b.booleans);
    }
}

TEST(AnalysisBindings, TargetRowsKnowOnlyTheFifteenDeclaredColumns) {
    const QList<TypedColumn>& columns = LocalMetricTargetRowsTable::instance().columns();
    ASSERT_EQ(columns.size(), 15);
    EXPECT_EQ(columns.front().fieldName, QStringLiteral("id"));
    EXPECT_EQ(columns.back().fieldName, QStringLiteral("archivedAt"));
}

}  // namespace
}  // namespace corvel::data
