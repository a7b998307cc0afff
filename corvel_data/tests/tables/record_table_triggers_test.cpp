#include "corvel_data/tests/tables/record_table_triggers_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::TriggerAbortCase;
using testing::caseName;
using testing::expand;
using testing::RecordTableTriggerAborts;

TEST_P(RecordTableTriggerAborts, AbortsWithItsCode) {
    const TriggerAbortCase& row = GetParam();
    for (const char* sql : row.setup) {
        ok(db.exec(expand(sql)));
        if (HasFatalFailure()) {
            return;
        }
    }
    auto refused = db.exec(expand(row.statement));
    ASSERT_FALSE(refused.has_value()) << "statement was accepted";
    EXPECT_TRUE(refused.error().isTriggerAbort()) << refused.error().toString().toStdString();
    EXPECT_EQ(refused.error().message(), QString::fromLatin1(row.code));
}

const TriggerAbortCase scopeAndPropertyCases[] = {
    {"PropertyDelete", {}, "DELETE FROM properties WHERE id = '{A}'", "property_archive_required"},
    {"MembershipOfArchivedProperty",
     {},
     "INSERT INTO property_group_memberships VALUES ('{V}', '{P}', '{G}', '{X}', '{T0}', NULL, "
     "'{T0}')",
     "membership_target_invalid"},
    {"MembershipOfForeignGroup",
     {},
     "INSERT INTO property_group_memberships VALUES ('{V}', '{P2}', '{G}', '{F}', '{T0}', NULL, "
     "'{T0}')",
     "membership_target_invalid"},
    {"MembershipStartMoved",
     {},
     "UPDATE property_group_memberships SET effective_from = '{T1}' WHERE id = '{M}'",
     "membership_history_immutable"},
    {"ClosedMembershipReopened",
     {"UPDATE property_group_memberships SET effective_to = '{T1}' WHERE id = '{M}'"},
     "UPDATE property_group_memberships SET effective_to = NULL WHERE id = '{M}'",
     "membership_history_immutable"},
    {"MembershipDelete",
     {},
     "DELETE FROM property_group_memberships WHERE id = '{M}'",
     "membership_history_immutable"},
    {"UseProfileOfArchivedProperty",
     {},
     "INSERT INTO property_use_profiles VALUES ('{V}', '{P}', '{X}', 100000, 50000, 'squareFeet', "
     "0, NULL, NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL)",
     "property_use_target_invalid"},
    // A third profile that overlaps only the archived first one.
    {"UseProfileOverlapsArchived",
     {"INSERT INTO property_use_profiles VALUES ('{V}', '{P}', '{A}', 100000, 50000, "
      "'squareFeet', 0, NULL, NULL, NULL, 'user', '2024-01-01', '2024-07-01', '{T0}', NULL)",
      "INSERT INTO property_use_profiles VALUES ('{W}', '{P}', '{A}', 100000, 60000, "
      "'squareFeet', 0, NULL, NULL, NULL, 'user', '2024-07-01', NULL, '{T0}', NULL)",
      "UPDATE property_use_profiles SET archived_at = '{T1}' WHERE id = '{V}'"},
     "INSERT INTO property_use_profiles VALUES ('{Q}', '{P}', '{A}', 100000, 70000, 'squareFeet', "
     "0, NULL, NULL, NULL, 'user', '2024-06-30', '2024-07-01', '{T0}', NULL)",
     "property_use_interval_overlap"},
    {"UseProfileClosedAtItsStart",
     {"INSERT INTO property_use_profiles VALUES ('{V}', '{P}', '{A}', 100000, 50000, "
      "'squareFeet', 0, NULL, NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL)"},
     "UPDATE property_use_profiles SET effective_to = '2024-01-01' WHERE id = '{V}'",
     "property_use_profiles_history_immutable"},
    {"UseProfileClosedTwice",
     {"INSERT INTO property_use_profiles VALUES ('{V}', '{P}', '{A}', 100000, 50000, "
      "'squareFeet', 0, NULL, NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL)",
      "UPDATE property_use_profiles SET effective_to = '2024-03-01' WHERE id = '{V}'"},
     "UPDATE property_use_profiles SET effective_to = '2024-04-01' WHERE id = '{V}'",
     "property_use_profiles_history_immutable"},
    {"UseProfileDelete",
     {"INSERT INTO property_use_profiles VALUES ('{V}', '{P}', '{A}', 100000, 50000, "
      "'squareFeet', 0, NULL, NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL)"},
     "DELETE FROM property_use_profiles WHERE id = '{V}'",
     "property_use_profiles_archive_required"},
    {"WeekendOfForeignProperty",
     {},
     "INSERT INTO weekend_configurations VALUES ('{V}', '{P}', '{F}', 96, NULL, 'user', "
     "'2024-01-01', NULL, '{T0}', NULL)",
     "weekend_target_invalid"},
    {"WeekendOverlap",
     {"INSERT INTO weekend_configurations VALUES ('{V}', '{P}', '{A}', 96, NULL, 'user', "
      "'2024-01-01', NULL, '{T0}', NULL)"},
     "INSERT INTO weekend_configurations VALUES ('{W}', '{P}', '{A}', 65, NULL, 'user', "
     "'2025-01-01', NULL, '{T0}', NULL)",
     "weekend_interval_overlap"},
    {"WeekendDaysChanged",
     {"INSERT INTO weekend_configurations VALUES ('{V}', '{P}', '{A}', 96, NULL, 'user', "
      "'2024-01-01', NULL, '{T0}', NULL)"},
     "UPDATE weekend_configurations SET weekend_days_mask = 65 WHERE id = '{V}'",
     "weekend_configurations_history_immutable"},
    {"WeekendDelete",
     {"INSERT INTO weekend_configurations VALUES ('{V}', '{P}', '{A}', 96, NULL, 'user', "
      "'2024-01-01', NULL, '{T0}', NULL)"},
     "DELETE FROM weekend_configurations WHERE id = '{V}'",
     "weekend_configurations_archive_required"},
    {"PlatformUpperCaseIdentifier",
     {},
     "INSERT INTO property_listing_platforms VALUES ('01890A5D-AC96-7000-8000-0000000000FF', "
     "'{P}', '{A}', 'vrbo', 'Vrbo', 0, 1, '{T0}', '{T0}', NULL)",
     "property_listing_platform_identity_invalid"},
    {"PlatformCustomKeyNotHex",
     {},
     "INSERT INTO property_listing_platforms VALUES ('{L2}', '{P}', '{A}', "
     "'custom:01890a5d-ac96-7000-8000-00000000zzzz', 'Mine', 1, 1, '{T0}', '{T0}', NULL)",
     "property_listing_platform_identity_invalid"},
    {"PlatformLabelStartsWithMark",
     {},
     "INSERT INTO property_listing_platforms VALUES ('{L2}', '{P}', '{A}', 'vrbo', "
     "char(769) || 'Vrbo', 0, 1, '{T0}', '{T0}', NULL)",
     "property_listing_platform_label_invalid"},
    {"PlatformLabelUpdatedWithTab",
     {},
     "UPDATE property_listing_platforms SET display_label = 'Air' || char(9) || 'bnb', version = "
     "2 WHERE id = '{L}'",
     "property_listing_platform_label_invalid"},
    {"PlatformVersionNotRaised",
     {},
     "UPDATE property_listing_platforms SET archived_at = '{T1}' WHERE id = '{L}'",
     "property_listing_platform_identity_immutable"},
    {"PlatformDelete",
     {},
     "DELETE FROM property_listing_platforms WHERE id = '{L}'",
     "property_listing_platform_archive_required"},
    {"CoverOfForeignAttachment",
     {},
     "INSERT INTO property_cover_associations (property_id, portfolio_id, attachment_id, "
     "created_at, updated_at) VALUES ('{A}', '{P}', '{AT2}', '{T0}', '{T0}')",
     "property_cover_portfolio_mismatch"},
    {"CoverMovedToForeignAttachment",
     {"INSERT INTO property_cover_associations (property_id, portfolio_id, attachment_id, "
      "created_at, updated_at) VALUES ('{A}', '{P}', '{AT}', '{T0}', '{T0}')"},
     "UPDATE property_cover_associations SET attachment_id = '{AT2}' WHERE property_id = '{A}'",
     "property_cover_portfolio_mismatch"},
};

INSTANTIATE_TEST_SUITE_P(ScopeAndProperty, RecordTableTriggerAborts,
                         ::testing::ValuesIn(scopeAndPropertyCases), caseName);

const TriggerAbortCase configurationCases[] = {
    {"ArchivedDateTagRenamed",
     {},
     "UPDATE date_tags SET display_name = 'Renamed' WHERE id = '{TA}'",
     "date_tag_history_immutable"},
    {"DateTagStableIdChanged",
     {},
     "UPDATE date_tags SET stable_tag_id = 'peak' WHERE id = '{T}'",
     "date_tag_history_immutable"},
    {"DateTagDelete", {}, "DELETE FROM date_tags WHERE id = '{T}'", "date_tags_archive_required"},
    {"AssignmentOfArchivedTag",
     {},
     "INSERT INTO date_tag_assignments VALUES ('{V}', '{P}', '{TA}', '2024-03-01', 'portfolio', "
     "NULL, '{T0}', NULL)",
     "date_tag_invalid"},
    {"AssignmentToArchivedProperty",
     {},
     "INSERT INTO date_tag_assignments VALUES ('{V}', '{P}', '{T}', '2024-03-01', 'property', "
     "'{X}', '{T0}', NULL)",
     "date_tag_scope_invalid"},
    {"AssignmentToArchivedGroup",
     {},
     "INSERT INTO date_tag_assignments VALUES ('{V}', '{P}', '{T}', '2024-03-01', "
     "'propertyGroup', '{GA}', '{T0}', NULL)",
     "date_tag_scope_invalid"},
    {"AssignmentDateMoved",
     {"INSERT INTO date_tag_assignments VALUES ('{V}', '{P}', '{T}', '2024-03-01', 'portfolio', "
      "NULL, '{T0}', NULL)"},
     "UPDATE date_tag_assignments SET local_date = '2024-03-02' WHERE id = '{V}'",
     "date_tag_assignment_history_immutable"},
    {"AssignmentDelete",
     {"INSERT INTO date_tag_assignments VALUES ('{V}', '{P}', '{T}', '2024-03-01', 'portfolio', "
      "NULL, '{T0}', NULL)"},
     "DELETE FROM date_tag_assignments WHERE id = '{V}'",
     "date_tag_assignments_archive_required"},
    {"TargetOfArchivedProperty",
     {},
     "INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'property', '{X}', "
     "75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, 'overall', "
     "NULL)",
     "target_scope_invalid"},
    {"TargetMonthThirteen",
     {},
     "INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'portfolio', NULL, "
     "75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, 'month', "
     "'13')",
     "target_dimension_invalid"},
    {"TargetMonthWithoutKey",
     {},
     "INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'portfolio', NULL, "
     "75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, 'month', "
     "NULL)",
     "target_dimension_invalid"},
    {"TargetSeasonNotASlug",
     {},
     "INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'portfolio', NULL, "
     "75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, 'season', "
     "'Summer')",
     "target_dimension_invalid"},
    {"TargetOfArchivedDateTag",
     {},
     "INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'portfolio', NULL, "
     "75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, 'dateTag', "
     "'{TA}')",
     "target_date_tag_invalid"},
    {"TargetOverlapSameMonth",
     {"INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'property', "
      "'{A}', 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
      "'month', '01')",
      "INSERT INTO local_metric_targets VALUES ('{W}', '{P}', 'occupancy_rate', 'property', "
      "'{A}', 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
      "'month', '02')"},
     "INSERT INTO local_metric_targets VALUES ('{Q}', '{P}', 'occupancy_rate', 'property', '{A}', "
     "80, 100, 'decimalRate', NULL, NULL, 'user', '2024-06-01', NULL, '{T0}', NULL, 'month', "
     "'01')",
     "target_interval_overlap"},
    {"TargetValueChanged",
     {"INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'portfolio', "
      "NULL, 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
      "'overall', NULL)"},
     "UPDATE local_metric_targets SET value_numerator = 80 WHERE id = '{V}'",
     "local_metric_targets_history_immutable"},
    {"TargetDelete",
     {"INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'portfolio', "
      "NULL, 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
      "'overall', NULL)"},
     "DELETE FROM local_metric_targets WHERE id = '{V}'",
     "local_metric_targets_archive_required"},
    {"DashboardOfArchivedProperty",
     {},
     "INSERT INTO dashboard_definitions VALUES ('{V}', '{P}', 'second', 'Second', 'custom', "
     "'property', '{X}', '[]', 1, 1, 'active', '{T0}', '{T0}', NULL)",
     "dashboard_property_missing"},
    {"DashboardOfArchivedGroup",
     {},
     "INSERT INTO dashboard_definitions VALUES ('{V}', '{P}', 'second', 'Second', 'custom', "
     "'propertyGroup', '{GA}', '[]', 1, 1, 'active', '{T0}', '{T0}', NULL)",
     "dashboard_group_missing"},
    {"DashboardSelectionOfForeignProperty",
     {},
     "INSERT INTO dashboard_definitions VALUES ('{V}', '{P}', 'second', 'Second', 'custom', "
     "'selectedProperties', NULL, '[\"{A}\", \"{F}\"]', 1, 1, 'active', '{T0}', '{T0}', NULL)",
     "dashboard_selection_missing"},
    {"DashboardSelectionDuplicate",
     {},
     "INSERT INTO dashboard_definitions VALUES ('{V}', '{P}', 'second', 'Second', 'custom', "
     "'selectedProperties', NULL, '[\"{A}\", \"{A}\"]', 1, 1, 'active', '{T0}', '{T0}', NULL)",
     "dashboard_selection_duplicate"},
    {"DashboardMovedToOtherPortfolio",
     {},
     "UPDATE dashboard_definitions SET portfolio_id = '{P2}', configuration_version = 2 WHERE id "
     "= '{D}'",
     "dashboard_portfolio_immutable"},
    {"DashboardConfigurationVersionKept",
     {},
     "UPDATE dashboard_definitions SET binding_kind = 'portfolio', scope_target_id = NULL WHERE "
     "id = '{D}'",
     "dashboard_version_invalid"},
    {"DashboardRebindToArchivedProperty",
     {},
     "UPDATE dashboard_definitions SET scope_target_id = '{X}', configuration_version = 2 WHERE "
     "id = '{D}'",
     "dashboard_property_missing"},
    {"WidgetWithoutDashboard",
     {},
     "INSERT INTO dashboard_widget_instances VALUES ('{V}', '{W}', 'net_income', 'metric_card', "
     "0, 'small', 1, '{}', 1, '{T0}', '{T0}', NULL)",
     "dashboard_widget_parent_missing"},
    {"WidgetMoved",
     {"INSERT INTO dashboard_widget_instances VALUES ('{V}', '{D}', 'net_income', "
      "'metric_card', 0, 'small', 1, '{}', 1, '{T0}', '{T0}', NULL)"},
     "UPDATE dashboard_widget_instances SET stable_widget_id = 'net_income' WHERE id = '{V}'",
     "dashboard_widget_identity_immutable"},
    {"ScopeDefaultOfArchivedDashboard",
     {},
     "INSERT INTO dashboard_scope_defaults VALUES ('{P}', 'portfolio', '{DA}', 1, '{T0}', '{T0}')",
     "dashboard_scope_default_invalid"},
    {"ScopeDefaultKeyChanged",
     {"INSERT INTO dashboard_scope_defaults VALUES ('{P}', 'portfolio', '{D}', 1, '{T0}', '{T0}')"},
     "UPDATE dashboard_scope_defaults SET scope_kind = 'property', version = 2",
     "dashboard_scope_default_invalid"},
    {"HtmlExportHistoryUpdate",
     {"INSERT INTO html_export_manifests VALUES ('{V}', '{P}', '{}', NULL, NULL, NULL, 1, "
      "'v1', 'failed', 0, '{CORR}', 'export_failed', '{T0}')"},
     "UPDATE html_export_manifests SET safe_failure_code = 'other' WHERE id = '{V}'",
     "html_export_history_append_only"},
    {"HtmlExportHistoryDelete",
     {"INSERT INTO html_export_manifests VALUES ('{V}', '{P}', '{}', NULL, NULL, NULL, 1, "
      "'v1', 'failed', 0, '{CORR}', 'export_failed', '{T0}')"},
     "DELETE FROM html_export_manifests",
     "html_export_history_append_only"},
    {"BackupHistoryUpdate",
     {"INSERT INTO backup_history VALUES ('{V}', '{P}', 'created', '1.0.0', 61, '{H64}', 100, "
      "'Local folder', 'succeeded', NULL, '{T0}')"},
     "UPDATE backup_history SET app_version = '1.0.1'",
     "backup_history_append_only"},
    {"BackupHistoryDelete",
     {"INSERT INTO backup_history VALUES ('{V}', '{P}', 'created', '1.0.0', 61, '{H64}', 100, "
      "'Local folder', 'succeeded', NULL, '{T0}')"},
     "DELETE FROM backup_history",
     "backup_history_append_only"},
    {"YearArchiveReceiptUpdate",
     {"INSERT INTO year_archive_receipts VALUES ('{V}', '{P}', 2024, '{T0}', '{H64}', 10, 2, "
      "'Archive disk')"},
     "UPDATE year_archive_receipts SET record_count = 11",
     "archive receipt is immutable"},
    {"YearArchiveReceiptDelete",
     {"INSERT INTO year_archive_receipts VALUES ('{V}', '{P}', 2024, '{T0}', '{H64}', 10, 2, "
      "'Archive disk')"},
     "DELETE FROM year_archive_receipts",
     "archive coverage history must be retained"},
};

INSTANTIATE_TEST_SUITE_P(Configuration, RecordTableTriggerAborts,
                         ::testing::ValuesIn(configurationCases), caseName);

}  // namespace
}  // namespace corvel::data
