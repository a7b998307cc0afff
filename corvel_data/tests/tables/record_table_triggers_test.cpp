#include "corvel_data/tests/tables/record_tables_fixture.h"
#include "corvel_domain/document_processing/record_checks.h"
#include "corvel_domain/properties/property_listing_platform_label_policy.h"

#include <QMap>

#include <gtest/gtest.h>

#include <utility>

namespace corvel::data {
namespace {

// Every id of the seeded workspace, by the name the statements below use in braces.
const QMap<QString, QString>& ids() {
    static const QMap<QString, QString> names = [] {
        QMap<QString, QString> all{
            {QStringLiteral("P"), QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057")},
            {QStringLiteral("T0"), QStringLiteral("2025-03-01T14:05:09.000Z")},
            {QStringLiteral("T1"), QStringLiteral("2025-04-01T09:00:00.000Z")},
            {QStringLiteral("H64"), QString(64, u'a')},
            {QStringLiteral("K64"), QString(64, u'b')},
        };
        // Short names of records; each gets a distinct id of the UUIDv7 shape.
        const char* records[] = {"P2", "A",  "B",   "E",   "X",  "F",    "G",  "GA", "M",
                                 "L",  "AT", "AT2", "T",   "TA", "D",    "DA", "C",  "CA",
                                 "CU", "C2", "EX",  "S",   "IT", "IT2",  "IB", "IR", "N1",
                                 "N2", "N3", "V",   "W",   "Q",  "Y",    "Z",  "R2", "L2",
                                 "MP", "J",  "EX2", "IT3", "S2", "CORR", "ADJ"};
        int serial = 1;
        for (const char* record : records) {
            all.insert(QString::fromLatin1(record), QStringLiteral("01890a5d-ac96-7000-8000-%1")
                                                        .arg(serial++, 12, 10, QLatin1Char('0')));
        }
        return all;
    }();
    return names;
}

QByteArray expand(const char* sql) {
    QString text = QString::fromUtf8(sql);
    for (auto it = ids().begin(); it != ids().end(); ++it) {
        text.replace(u'{' + it.key() + u'}', it.value());
    }
    return text.toUtf8();
}

// A workspace with two portfolios (the second archived), listings, a group with one member,
// a listing platform, attachments, date tags, dashboards, expense categories, an expense, a
// three-night stay with its income and an import batch with one ready row.
constexpr const char* seed[] = {
    "INSERT INTO portfolios VALUES ('{P2}', 'Old', 0, '{T0}', '{T0}', '{T0}')",
    "INSERT INTO properties VALUES ('{A}', '{P}', 'Alder', 'USD', 'America/Chicago', NULL, '{T0}', "
    "'{T0}', NULL), ('{B}', '{P}', 'Birch', 'USD', 'America/Chicago', NULL, '{T0}', '{T0}', "
    "NULL), ('{E}', '{P}', 'Elm', 'EUR', 'Europe/Berlin', NULL, '{T0}', '{T0}', NULL), ('{X}', "
    "'{P}', 'Gone', 'USD', 'America/Chicago', NULL, '{T0}', '{T0}', '{T0}'), ('{F}', '{P2}', "
    "'Far', 'USD', 'America/Chicago', NULL, '{T0}', '{T0}', NULL)",
    "INSERT INTO property_groups VALUES ('{G}', '{P}', 'Coast', '{T0}', '{T0}', NULL), ('{GA}', "
    "'{P}', 'Old', '{T0}', '{T0}', '{T0}')",
    "INSERT INTO property_group_memberships VALUES ('{M}', '{P}', '{G}', '{A}', '{T0}', NULL, "
    "'{T0}')",
    "INSERT INTO property_listing_platforms VALUES ('{L}', '{P}', '{A}', 'airbnb', 'Airbnb', 0, 1, "
    "'{T0}', '{T0}', NULL)",
    "INSERT INTO attachment_metadata VALUES ('{AT}', '{P}', '{T0}'), ('{AT2}', '{P2}', '{T0}')",
    "INSERT INTO date_tags VALUES ('{T}', '{P}', 'high_season', 'High season', NULL, '{T0}', "
    "'{T0}', NULL), ('{TA}', '{P}', 'old_tag', 'Old', NULL, '{T0}', '{T0}', '{T0}')",
    "INSERT INTO dashboard_definitions VALUES ('{D}', '{P}', 'main', 'Main', 'custom', "
    "'property', '{A}', '[]', 1, 1, 'active', '{T0}', '{T0}', NULL), ('{DA}', '{P}', 'old', "
    "'Old', 'custom', 'portfolio', NULL, '[]', 1, 1, 'archived', '{T0}', '{T0}', '{T0}')",
    "INSERT INTO expense_categories VALUES ('{C}', '{P}', 'builtIn', 'cleaning', 'Cleaning', "
    "100, 'expected', '[\"operating\"]', '{T0}', '{T0}', NULL, 0), ('{CA}', '{P}', 'custom', "
    "NULL, 'Old', 200, 'expected', '[\"operating\"]', '{T0}', '{T0}', '{T0}', 0), ('{CU}', '{P}', "
    "'custom', NULL, 'Solar', 300, 'expected', '[\"operating\"]', '{T0}', '{T0}', NULL, 1), "
    "('{C2}', '{P2}', 'custom', NULL, 'Other', 100, 'expected', '[\"operating\"]', '{T0}', "
    "'{T0}', NULL, 0)",
    "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
    "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
    "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
    "VALUES ('{EX}', '{P}', '{C}', '2024-03-01', 5000, 'USD', 'manual', 'expected', 'pending', "
    "'operating', 'property', '{A}', 'notRequired', 1, '{T0}', '{T0}')",
    "INSERT INTO stays VALUES ('{S}', '{P}', '{A}', '2024-03-01', '2024-03-04', 30000, 'USD', "
    "'manual', NULL, NULL, NULL, 'confirmed', 'incomplete', NULL, '{T0}', '{T0}', NULL)",
    "INSERT INTO income_transactions VALUES ('{IT}', '{P}', '{A}', '{S}', '2024-03-04', NULL, "
    "NULL, 30000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
    "'{T0}', NULL), ('{IT2}', '{P}', '{A}', NULL, '2024-03-10', NULL, NULL, 9000, 'USD', "
    "'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', '{T0}', NULL)",
    "INSERT INTO import_batches VALUES ('{IB}', '{P}', 'airbnb_reservations_us_en', '1', '{H64}', "
    "'none', 'ready', 'pending', 'notRequested', 'batch-1', NULL, NULL, NULL, '{T0}', '{T0}', "
    "NULL, NULL)",
    "INSERT INTO import_rows VALUES ('{IR}', '{IB}', 0, '{H64}', 'r:1', 'listing-1', NULL, NULL, "
    "'none', 'ready', NULL, '2024-03-01', '2024-03-04', 'USD', 30000, 0, NULL, '{T0}', '{T0}')",
};

// Nightly rows of version "v1" for the three nights of the seeded stay.
constexpr char threeNights[] =
    "INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
    "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
    "'{A}', '2024-03-01', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N2}', '{S}', "
    "'{A}', '2024-03-02', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N3}', '{S}', "
    "'{A}', '2024-03-03', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}')";

constexpr char importedStay[] =
    "INSERT INTO stays VALUES ('{S2}', '{P}', '{A}', '2024-05-01', '2024-05-03', 20000, 'USD', "
    "'import', 'row-1', NULL, '{IB}', 'confirmed', 'incomplete', NULL, '{T0}', '{T0}', NULL)";

constexpr char stayLink[] =
    "INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'stay', '{S2}', '{T0}', "
    "'link-1', '{T0}', NULL)";

struct AbortCase {
    const char* name;
    std::vector<const char*> setup;
    const char* statement;
    const char* code;
};

std::string caseName(const ::testing::TestParamInfo<AbortCase>& info) {
    return info.param.name;
}

class SeededRecordTablesTest : public testing::RecordTablesTest {
protected:
    void SetUp() override {
        RecordTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(db.exec("BEGIN"));
        for (const char* sql : seed) {
            ok(db.exec(expand(sql)));
        }
        ok(db.exec("COMMIT"));
    }

    void run(const char* sql) { ok(db.exec(expand(sql))); }
};

class RecordTableTriggerAborts : public SeededRecordTablesTest,
                                 public ::testing::WithParamInterface<AbortCase> {};

TEST_P(RecordTableTriggerAborts, AbortsWithItsCode) {
    const AbortCase& row = GetParam();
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

const AbortCase scopeAndPropertyCases[] = {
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

const AbortCase configurationCases[] = {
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

const AbortCase importCases[] = {
    {"BatchFileHashChanged",
     {},
     "UPDATE import_batches SET file_hash = '{K64}' WHERE id = '{IB}'",
     "import_batch_provenance_immutable"},
    {"CommittedBatchReopened",
     {importedStay, stayLink, "UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'",
      "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
      "'{IB}'"},
     "UPDATE import_batches SET commit_status = 'failed', committed_at = NULL WHERE id = '{IB}'",
     "import_batch_provenance_immutable"},
    {"CommitWithRowStillReady",
     {},
     "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
     "'{IB}'",
     "import_commit_incomplete"},
    {"CommitWithOnlySkippedRows",
     {"UPDATE import_rows SET status = 'skipped' WHERE id = '{IR}'"},
     "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
     "'{IB}'",
     "import_commit_incomplete"},
    {"CommitWithUnlinkedRow",
     {"UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'"},
     "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
     "'{IB}'",
     "import_commit_incomplete"},
    {"RollbackWithLiveLink",
     {importedStay, stayLink, "UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'",
      "UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
      "'{IB}'",
      "UPDATE import_rows SET status = 'rolledBack' WHERE id = '{IR}'"},
     "UPDATE import_batches SET rollback_status = 'rolledBack', rolled_back_at = '{T1}' WHERE id "
     "= '{IB}'",
     "import_rollback_incomplete"},
    {"BatchDelete", {}, "DELETE FROM import_batches WHERE id = '{IB}'", "import_batch_immutable"},
    {"MappingOfArchivedProperty",
     {},
     "INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
     "'listing-9', '{X}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)",
     "import_mapping_property_invalid"},
    {"MappingTouched",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)"},
     "UPDATE import_listing_mappings SET updated_at = '{T1}' WHERE id = '{MP}'",
     "import_mapping_history_immutable"},
    {"MappingDelete",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)"},
     "DELETE FROM import_listing_mappings WHERE id = '{MP}'",
     "import_mapping_archive_required"},
    {"RowWithArchivedMapping",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'archived', 1, 1, 'user', '{T0}', '{T0}', '{T1}')"},
     "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{K64}', 'r:2', 'listing-9', '{MP}', "
     "'{A}', 'none', 'ready', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
     "import_row_mapping_invalid"},
    {"RowAmountChanged",
     {},
     "UPDATE import_rows SET gross_amount_minor = 1 WHERE id = '{IR}'",
     "import_row_provenance_immutable"},
    {"ResolvedRowPropertyChanged",
     {"INSERT INTO import_listing_mappings VALUES ('{MP}', '{P}', 'airbnb_reservations_us_en', "
      "'listing-9', '{A}', 'confirmed', 'active', 1, 1, 'user', '{T0}', '{T0}', NULL)",
      "INSERT INTO import_rows VALUES ('{R2}', '{IB}', 1, '{K64}', 'r:2', 'listing-9', NULL, "
      "NULL, 'none', 'mappingRequired', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '{T0}', '{T0}')",
      "UPDATE import_rows SET status = 'ready', mapping_id = '{MP}', property_id = '{A}' WHERE id "
      "= '{R2}'"},
     "UPDATE import_rows SET property_id = '{B}' WHERE id = '{R2}'",
     "import_row_provenance_immutable"},
    {"RowDelete", {}, "DELETE FROM import_rows WHERE id = '{IR}'", "import_row_immutable"},
    {"LinkFromSkippedRow",
     {importedStay, "UPDATE import_rows SET status = 'skipped' WHERE id = '{IR}'"},
     stayLink,
     "import_link_source_invalid"},
    {"IncomeLinkWithStaleToken",
     {"INSERT INTO income_transactions VALUES ('{IT3}', '{P}', '{A}', NULL, '2024-05-03', NULL, "
      "NULL, 20000, 'USD', 'accommodation', 'import', 'row-1', NULL, '{IB}', 'confirmed', "
      "'{T0}', '{T1}', NULL)"},
     "INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'income', '{IT3}', "
     "'{T0}', 'link-1', '{T0}', NULL)",
     "import_link_record_invalid"},
    {"ExpenseLinkWithoutRevision",
     {"INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
      "original_currency_code, source_kind, source_key, import_link_key, receipt_expectation, "
      "review_state, treatment_kind, target_kind, target_ref_id, allocation_state, "
      "authority_revision, created_at, updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', "
      "700, 'USD', 'import', 'row-1', '{IB}', 'expected', 'pending', 'operating', 'property', "
      "'{A}', 'notRequired', 1, '{T0}', '{T0}')"},
     "INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'expense', '{EX2}', "
     "'{T0}', 'link-1', '{T0}', NULL)",
     "import_link_record_invalid"},
    {"LinkRollbackCleared",
     {importedStay, stayLink,
      "UPDATE import_record_links SET rolled_back_at = '{T1}' WHERE id = '{J}'"},
     "UPDATE import_record_links SET rolled_back_at = NULL WHERE id = '{J}'",
     "import_link_immutable"},
    {"LinkDelete",
     {importedStay, stayLink},
     "DELETE FROM import_record_links WHERE id = '{J}'",
     "import_link_immutable"},
};

INSTANTIATE_TEST_SUITE_P(Import, RecordTableTriggerAborts, ::testing::ValuesIn(importCases),
                         caseName);

const AbortCase expenseCases[] = {
    {"CategoryOriginChanged",
     {},
     "UPDATE expense_categories SET origin = 'custom', built_in_key = NULL WHERE id = '{C}'",
     "expense_category_identity_immutable"},
    {"BuiltInCategoryDelete",
     {},
     "DELETE FROM expense_categories WHERE id = '{C}'",
     "expense_category_archive_required"},
    {"UtilityFlagChanged",
     {},
     "UPDATE expense_categories SET is_utility_service = 0 WHERE id = '{CU}'",
     "utility_service_identity_immutable"},
    {"ExpenseInArchivedCategory",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{CA}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'property', '{A}', 'notRequired', 1, '{T0}', '{T0}')",
     "expense_category_invalid"},
    {"ExpenseMovedToArchivedCategory",
     {},
     "UPDATE expenses SET category_id = '{CA}' WHERE id = '{EX}'",
     "expense_category_invalid"},
    {"ImportExpenseWithoutSourceIdentity",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'import', 'expected', 'pending', "
     "'operating', 'property', '{A}', 'notRequired', 1, '{T0}', '{T0}')",
     "expense_source_identity_required"},
    {"ExpenseOnPropertyOfOtherCurrency",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'property', '{E}', 'notRequired', 1, '{T0}', '{T0}')",
     "expense_property_target_invalid"},
    {"ExpenseRetargetedToArchivedProperty",
     {},
     "UPDATE expenses SET target_ref_id = '{X}', authority_revision = 2 WHERE id = '{EX}'",
     "expense_property_target_invalid"},
    {"ExpenseOnArchivedGroup",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'propertyGroup', '{GA}', 'retainedShared', 1, '{T0}', '{T0}')",
     "expense_group_target_invalid"},
    {"ExpenseOnArchivedPortfolio",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
     "VALUES ('{EX2}', '{P2}', '{C2}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
     "'operating', 'portfolio', NULL, 'retainedShared', 1, '{T0}', '{T0}')",
     "expense_portfolio_target_invalid"},
    {"ExpenseSelectionDuplicate",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_snapshot_json, allocation_state, authority_revision, created_at, "
     "updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', "
     "'pending', 'operating', 'selectedProperties', '[\"{A}\", \"{A}\"]', 'retainedShared', 1, "
     "'{T0}', '{T0}')",
     "expense_selection_duplicate"},
    {"ExpenseSelectionOfOtherCurrency",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_snapshot_json, allocation_state, authority_revision, created_at, "
     "updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', "
     "'pending', 'operating', 'selectedProperties', '[\"{A}\", \"{E}\"]', 'retainedShared', 1, "
     "'{T0}', '{T0}')",
     "expense_selection_target_invalid"},
    {"ArchivedExpenseRestored",
     {"UPDATE expenses SET archived_at = '{T1}' WHERE id = '{EX}'"},
     "UPDATE expenses SET archived_at = NULL WHERE id = '{EX}'",
     "expense_provenance_immutable"},
    {"RevisionRaisedWithoutAuthorityChange",
     {},
     "UPDATE expenses SET authority_revision = 2 WHERE id = '{EX}'",
     "expense_authority_revision_invalid"},
    {"AmountChangedWithoutRevision",
     {},
     "UPDATE expenses SET original_amount_minor = 5100 WHERE id = '{EX}'",
     "expense_authority_revision_invalid"},
    {"CommittedSplitNotInvalidated",
     {"INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
      "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
      "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
      "VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', 700, 'USD', 'manual', 'expected', 'pending', "
      "'operating', 'propertyGroup', '{G}', 'committed', 1, '{T0}', '{T0}')"},
     "UPDATE expenses SET original_amount_minor = 800, authority_revision = 2 WHERE id = '{EX2}'",
     "expense_allocation_replacement_required"},
    {"ExpenseDelete", {}, "DELETE FROM expenses WHERE id = '{EX}'", "expense_archive_required"},
    {"PaymentDateFebruaryThirtieth",
     {},
     "UPDATE expenses SET paid_in_full_date = '2024-02-30' WHERE id = '{EX}'",
     "expense_payment_date_invalid"},
    {"PaymentDateWithoutLeadingZero",
     {},
     "UPDATE expenses SET paid_in_full_date = '2024-3-01' WHERE id = '{EX}'",
     "expense_payment_date_invalid"},
    {"UtilityServicesObject",
     {},
     "UPDATE expenses SET utility_service_ids_json = '{\"a\": 1}' WHERE id = '{EX}'",
     "utility_bill_services_invalid"},
    {"UtilityServicesThirtyThree",
     {},
     "UPDATE expenses SET utility_service_ids_json = (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
     "SELECT i + 1 FROM n WHERE i < 33) SELECT json_group_array(i) FROM n) WHERE id = '{EX}'",
     "utility_bill_services_invalid"},
    {"UtilityServicesNotJsonOnInsert",
     {},
     "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
     "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
     "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at, "
     "utility_service_ids_json) VALUES ('{EX2}', '{P}', '{CU}', '2024-03-01', 700, 'USD', "
     "'manual', 'expected', 'pending', 'operating', 'property', '{A}', 'notRequired', 1, '{T0}', "
     "'{T0}', 'not json')",
     "utility_bill_services_invalid"},
    {"StayLinkUpdate",
     {"INSERT INTO expense_stay_links VALUES ('{V}', '{P}', '{EX}', '{S}', 'linked', 1, 1, "
      "'{CORR}', '{T0}')"},
     "UPDATE expense_stay_links SET state = 'unlinked'",
     "expense_stay_links_append_only"},
    {"StayLinkDelete",
     {"INSERT INTO expense_stay_links VALUES ('{V}', '{P}', '{EX}', '{S}', 'linked', 1, 1, "
      "'{CORR}', '{T0}')"},
     "DELETE FROM expense_stay_links",
     "expense_stay_links_append_only"},
};

INSTANTIATE_TEST_SUITE_P(Expense, RecordTableTriggerAborts, ::testing::ValuesIn(expenseCases),
                         caseName);

const AbortCase incomeCases[] = {
    {"StayInsertedComplete",
     {},
     "INSERT INTO stays VALUES ('{S2}', '{P}', '{A}', '2024-05-01', '2024-05-02', 100, 'USD', "
     "'manual', NULL, NULL, NULL, 'confirmed', 'complete', 'v1', '{T0}', '{T0}', NULL)",
     "stay_requires_atomic_staging"},
    {"StayOnPropertyOfOtherCurrency",
     {},
     "INSERT INTO stays VALUES ('{S2}', '{P}', '{E}', '2024-05-01', '2024-05-02', 100, 'USD', "
     "'manual', NULL, NULL, NULL, 'confirmed', 'incomplete', NULL, '{T0}', '{T0}', NULL)",
     "stay_property_invalid"},
    {"NightOnCheckOutDay",
     {},
     "INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
     "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
     "'{A}', '2024-03-04', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}')",
     "nightly_stay_invalid"},
    {"IncomeOnArchivedProperty",
     {},
     "INSERT INTO income_transactions VALUES ('{IT3}', '{P}', '{X}', NULL, '2024-03-04', NULL, "
     "NULL, 100, 'USD', 'cleaningFee', 'manual', NULL, NULL, NULL, 'pending', '{T0}', '{T0}', "
     "NULL)",
     "income_property_invalid"},
    {"IncomeOnStayOfOtherProperty",
     {},
     "INSERT INTO income_transactions VALUES ('{IT3}', '{P}', '{B}', '{S}', '2024-03-04', NULL, "
     "NULL, 100, 'USD', 'cleaningFee', 'manual', NULL, NULL, NULL, 'pending', '{T0}', '{T0}', "
     "NULL)",
     "income_stay_invalid"},
    {"CompletedWithoutVersion",
     {},
     "UPDATE stays SET nightly_breakdown_state = 'complete' WHERE id = '{S}'",
     "nightly_version_required"},
    {"CompletedWithTwoOfThreeNights",
     {"INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
      "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
      "'{A}', '2024-03-01', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N2}', '{S}', "
      "'{A}', '2024-03-02', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}')"},
     "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' WHERE "
     "id = '{S}'",
     "nightly_coverage_invalid"},
    // Same number of nights, moved by a day: the rows no longer cover the stay.
    {"CompleteStayMovedOffItsNights",
     {threeNights,
      "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' WHERE "
      "id = '{S}'"},
     "UPDATE stays SET check_in_date = '2024-03-02', check_out_date = '2024-03-05' WHERE id = "
     "'{S}'",
     "nightly_coverage_invalid"},
    {"CompletedWithUnavailableNight",
     {"INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
      "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
      "'{A}', '2024-03-01', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N2}', '{S}', "
      "'{A}', '2024-03-02', 15000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N3}', '{S}', "
      "'{A}', '2024-03-03', NULL, 'USD', 'incompleteUnavailable', 'v1', '{T0}')"},
     "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' WHERE "
     "id = '{S}'",
     "nightly_value_incomplete"},
    {"CompletedOneMinorUnitShort",
     {threeNights},
     "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1', "
     "accommodation_amount_minor = 30001 WHERE id = '{S}'",
     "nightly_sum_mismatch"},
    {"StaySourceKeyChanged",
     {},
     "UPDATE stays SET source_key = 'other' WHERE id = '{S}'",
     "stay_identity_immutable"},
    {"NightlyValueUpdate",
     {threeNights},
     "UPDATE stay_nightly_values SET amount_minor = 1 WHERE id = '{N1}'",
     "nightly_values_append_only"},
    {"NightlyValueDelete",
     {threeNights},
     "DELETE FROM stay_nightly_values WHERE id = '{N1}'",
     "nightly_values_append_only"},
    {"IncomeCurrencyChanged",
     {},
     "UPDATE income_transactions SET currency_code = 'EUR' WHERE id = '{IT}'",
     "income_history_immutable"},
    {"IncomeStayChangedOutsideRepair",
     {},
     "UPDATE income_transactions SET stay_id = '{S}' WHERE id = '{IT2}'",
     "income_history_immutable"},
    {"StayDelete", {}, "DELETE FROM stays WHERE id = '{S}'", "stay_archive_required"},
    {"IncomeDelete",
     {},
     "DELETE FROM income_transactions WHERE id = '{IT}'",
     "income_archive_required"},
    {"AdjustmentOfAnAdjustment",
     {"INSERT INTO income_transactions VALUES ('{ADJ}', '{P}', '{A}', '{S}', '2024-03-05', NULL, "
      "NULL, -1000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
      "'{T0}', NULL)",
      "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{ADJ}', '{P}', 'adjustment', '{IT}', '{T0}')"},
     "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
     "adjusts_transaction_id, updated_at) VALUES ('{IT2}', '{P}', 'refund', '{ADJ}', '{T0}')",
     "income_adjustment_target_invalid"},
    {"AdjustmentRetargetedToMissingTransaction",
     {"INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{IT2}', '{P}', 'refund', '{IT}', '{T0}')"},
     "UPDATE income_record_extensions SET adjusts_transaction_id = '{F}' WHERE "
     "income_transaction_id = '{IT2}'",
     "income_adjustment_target_invalid"},
    {"DuplicateMarkedOnTransactionWithStay",
     {},
     "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, updated_at, "
     "duplicated_from_transaction_id) VALUES ('{IT}', '{P}', '{T0}', '{IT2}')",
     "income_duplicate_target_invalid"},
    {"DuplicateOfItself",
     {"INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, updated_at) "
      "VALUES ('{IT2}', '{P}', '{T0}')"},
     "UPDATE income_record_extensions SET duplicated_from_transaction_id = '{IT2}' WHERE "
     "income_transaction_id = '{IT2}'",
     "income_duplicate_target_invalid"},
    {"AdjustmentNightOutsideTheStay",
     {"INSERT INTO income_transactions VALUES ('{ADJ}', '{P}', '{A}', '{S}', '2024-03-05', NULL, "
      "NULL, -1000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
      "'{T0}', NULL)",
      "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{ADJ}', '{P}', 'adjustment', '{IT}', '{T0}')"},
     "INSERT INTO income_adjustment_nightly_values (id, adjustment_transaction_id, "
     "original_stay_id, property_id, local_date, amount_minor, currency_code, provenance_state, "
     "provenance_version, created_at) VALUES ('{V}', '{ADJ}', '{S}', '{A}', '2024-03-04', -1000, "
     "'USD', 'userConfirmedExact', 'a1', '{T0}')",
     "income_adjustment_nightly_target_invalid"},
    {"AdjustmentNightUpdate",
     {"INSERT INTO income_transactions VALUES ('{ADJ}', '{P}', '{A}', '{S}', '2024-03-05', NULL, "
      "NULL, -1000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
      "'{T0}', NULL)",
      "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
      "adjusts_transaction_id, updated_at) VALUES ('{ADJ}', '{P}', 'adjustment', '{IT}', '{T0}')",
      "INSERT INTO income_adjustment_nightly_values (id, adjustment_transaction_id, "
      "original_stay_id, property_id, local_date, amount_minor, currency_code, provenance_state, "
      "provenance_version, created_at) VALUES ('{V}', '{ADJ}', '{S}', '{A}', '2024-03-03', "
      "-1000, 'USD', 'userConfirmedExact', 'a1', '{T0}')"},
     "UPDATE income_adjustment_nightly_values SET amount_minor = -900",
     "income_adjustment_nightly_immutable"},
    {"OperationReceiptDelete",
     {"INSERT INTO income_operation_receipts VALUES ('{H64}', '{P}', '{CORR}', 'edit', '{K64}', "
      "2, '{CORR}', '{T0}')"},
     "DELETE FROM income_operation_receipts",
     "income_operation_receipt_immutable"},
};

INSTANTIATE_TEST_SUITE_P(IncomeAndStay, RecordTableTriggerAborts, ::testing::ValuesIn(incomeCases),
                         caseName);

// What the triggers let through, next to what they refuse above.
class RecordTableTriggerPasses : public SeededRecordTablesTest {};

TEST_F(RecordTableTriggerPasses, CompletingAStayWithItsExactNights) {
    run(threeNights);
    run("UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' "
        "WHERE id = '{S}'");
    // Moving a stay to another listing of the same currency is a controlled edit.
    run("UPDATE stays SET property_id = '{B}', updated_at = '{T1}' WHERE id = '{S}'");
    EXPECT_EQ(rows(db, "SELECT nightly_breakdown_state FROM stays"), QStringList{"complete"});
}

TEST_F(RecordTableTriggerPasses, ExpenseOfArchivedCategoryAndListingCanStillBeArchived) {
    run("UPDATE expense_categories SET archived_at = '{T1}' WHERE id = '{C}'");
    run("UPDATE properties SET archived_at = '{T1}' WHERE id = '{A}'");
    run("UPDATE expenses SET notes = 'checked', updated_at = '{T1}' WHERE id = '{EX}'");
    run("UPDATE expenses SET archived_at = '{T1}' WHERE id = '{EX}'");
    EXPECT_EQ(rows(db, "SELECT notes, archived_at IS NOT NULL FROM expenses"),
              QStringList{"checked|1"});
}

TEST_F(RecordTableTriggerPasses, ImportCommitsAndRollsBackInTheTriggersOrder) {
    run(importedStay);
    run(stayLink);
    run("UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'");
    run("UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
        "'{IB}'");
    run("UPDATE import_record_links SET rolled_back_at = '{T1}' WHERE id = '{J}'");
    run("UPDATE import_rows SET status = 'rolledBack' WHERE id = '{IR}'");
    run("UPDATE import_batches SET rollback_status = 'rolledBack', rolled_back_at = '{T1}' WHERE "
        "id = '{IB}'");
    EXPECT_EQ(rows(db, "SELECT commit_status, rollback_status FROM import_batches"),
              QStringList{"committed|rolledBack"});
}

TEST_F(RecordTableTriggerPasses, ExpenseLinkedOncePerBatch) {
    run("INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
        "original_currency_code, source_kind, source_key, import_link_key, receipt_expectation, "
        "review_state, treatment_kind, target_kind, target_ref_id, allocation_state, "
        "authority_revision, created_at, updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', "
        "700, 'USD', 'import', 'row-1', '{IB}', 'expected', 'pending', 'operating', 'property', "
        "'{A}', 'notRequired', 1, '{T0}', '{T0}')");
    run("INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'expense', "
        "'{EX2}', '1:{T0}', 'link-1', '{T0}', NULL)");
    auto again = db.exec(
        expand("INSERT INTO import_record_links VALUES ('{Y}', '{P}', '{IB}', '{IR}', 'expense', "
               "'{EX2}', '1:{T0}', 'link-2', '{T0}', NULL)"));
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(again.error().isUniqueViolation());
}

TEST_F(RecordTableTriggerPasses, DateTagRestoredThenRenamedAndTargetsOfOtherMonths) {
    run("UPDATE date_tags SET archived_at = NULL WHERE id = '{TA}'");
    run("UPDATE date_tags SET display_name = 'Renamed' WHERE id = '{TA}'");
    run("INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'property', "
        "'{A}', 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
        "'month', '01')");
    run("INSERT INTO local_metric_targets VALUES ('{W}', '{P}', 'occupancy_rate', 'property', "
        "'{A}', 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
        "'month', '02')");
    run("UPDATE local_metric_targets SET archived_at = '{T1}' WHERE id = '{V}'");
    run("UPDATE local_metric_targets SET archived_at = NULL WHERE id = '{V}'");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM local_metric_targets"), QStringList{"2"});
}

TEST_F(RecordTableTriggerPasses, DashboardArchivedWithoutTouchingItsBinding) {
    run("UPDATE dashboard_definitions SET lifecycle_state = 'archived', archived_at = '{T1}', "
        "updated_at = '{T1}' WHERE id = '{D}'");
    EXPECT_EQ(rows(db,
                   "SELECT lifecycle_state, configuration_version FROM dashboard_definitions "
                   "WHERE id = '" +
                       ids().value(QStringLiteral("D")).toUtf8() + "'"),
              QStringList{"archived|1"});
}

TEST_F(RecordTableTriggerPasses, UnusedGroupAndCustomCategoryCanBeDeleted) {
    run("INSERT INTO property_groups VALUES ('{Z}', '{P}', 'Empty', '{T0}', '{T0}', NULL)");
    run("INSERT INTO property_group_lifecycle_extensions (property_group_id, portfolio_id, "
        "updated_at) VALUES ('{Z}', '{P}', '{T0}')");
    run("DELETE FROM property_groups WHERE id = '{Z}'");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM property_group_lifecycle_extensions"),
              QStringList{"0"});
    run("INSERT INTO expense_category_counterparty_kinds VALUES ('{CA}', 'vendor')");
    run("DELETE FROM expense_categories WHERE id = '{CA}'");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM expense_category_counterparty_kinds"),
              QStringList{"0"});
    // A group that ever had a member stays: the membership refers to it. SQLite runs a
    // restricting reference as a trigger of its own, so the code is the trigger abort's.
    auto refused = db.exec(expand("DELETE FROM property_groups WHERE id = '{G}'"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), QStringLiteral("FOREIGN KEY constraint failed"));
}

// Within one millisecond ".123Z" comes before ".123456Z" although it sorts after it as text: a
// membership period is valid or inverted as the parsed times say.
TEST_F(RecordTableTriggerPasses, MembershipPeriodsAreOrderedAsTimesAtEitherPrecision) {
    const QString milli = QStringLiteral("2025-03-01T14:05:09.123Z");
    const QString micro = QStringLiteral("2025-03-01T14:05:09.123456Z");
    const auto insert = [this](const char* id, const QString& from, const QString& to) {
        return db.run("INSERT INTO property_group_memberships VALUES (?, ?, ?, ?, ?, ?, ?)",
                      ids().value(QLatin1String(id)), ids().value(QStringLiteral("P")),
                      ids().value(QStringLiteral("G")), ids().value(QStringLiteral("B")), from, to,
                      ids().value(QStringLiteral("T0")));
    };
    auto valid = insert("V", milli, micro);
    EXPECT_TRUE(valid.has_value()) << valid.error().toString().toStdString();
    auto inverted = insert("W", micro, milli);
    ASSERT_FALSE(inverted.has_value());
    EXPECT_TRUE(inverted.error().message().startsWith(QStringLiteral("CHECK constraint failed")))
        << inverted.error().toString().toStdString();
}

// The label limit counts code points in the table as in the label policy, so a label of
// characters outside the Basic Multilingual Plane is stored exactly when the policy accepts it.
TEST_F(RecordTableTriggerPasses, ListingLabelLimitCountsCodePointsInBothPlaces) {
    const QString house = QString::fromUcs4(U"\U0001F3E0");
    const struct {
        int characters;
        bool accepted;
    } labels[] = {{61, true}, {80, true}, {81, false}};
    int version = 1;
    for (const auto& label : labels) {
        const QString text = house.repeated(label.characters);
        EXPECT_EQ(domain::PropertyListingPlatformLabelPolicy::normalize(text).has_value(),
                  label.accepted)
            << label.characters;
        auto done = db.run(
            "UPDATE property_listing_platforms SET display_label = ?, version = ? WHERE id = ?",
            text, version + 1, ids().value(QStringLiteral("L")));
        EXPECT_EQ(done.has_value(), label.accepted) << label.characters;
        if (done) {
            ++version;
        }
    }
}

// An import key is bounded in UTF-16 code units, as the import records count it: 61 characters
// outside the Basic Multilingual Plane are 122 units though only 61 code points.
TEST_F(RecordTableTriggerPasses, ImportKeysCountUtf16UnitsLikeTheRecords) {
    const QString grin = QString::fromUcs4(U"\U0001F600");
    for (const auto& [characters, id] : {std::pair{60, "V"}, std::pair{61, "W"}}) {
        const QString key = grin.repeated(characters);
        const bool recordAccepts =
            domain::record_checks::Checks().key("idempotencyKey", key, 120).finish(0).has_value();
        auto stored = db.run(expand("INSERT INTO import_batches VALUES (?, '{P}', "
                                    "'airbnb_reservations_us_en', '1', '{H64}', 'none', 'ready', "
                                    "'pending', 'notRequested', ?, NULL, NULL, NULL, '{T0}', "
                                    "'{T0}', NULL, NULL)"),
                             ids().value(QLatin1String(id)), key);
        EXPECT_EQ(stored.has_value(), recordAccepts) << characters;
        EXPECT_EQ(recordAccepts, characters == 60);
    }
}

TEST_F(RecordTableTriggerPasses, ListingLabelsThatAttachProperly) {
    struct Label {
        QString text;
        bool accepted;
    };
    const QString man = QString::fromUcs4(U"\U0001F468");
    const QString woman = QString::fromUcs4(U"\U0001F469");
    const Label labels[] = {
        {QStringLiteral("Airbnb"), true},
        {man + QChar(0x200D) + woman, true},
        {QStringLiteral("Cafe") + QChar(0x0301), true},
        {QString(QChar(0x2615)) + QChar(0xFE0F), true},
        {QStringLiteral("Home Away"), true},
        {QString(), false},
        {QStringLiteral("a ") + QChar(0xFE0F), false},
        {QStringLiteral("a") + QChar(0x200D) + QStringLiteral("b"), false},
        {QStringLiteral("a") + QChar(0xFDD0), false},
        {QStringLiteral("a") + QChar(0x200B), false},
        {man + QChar(0x200D), false},
    };
    int version = 1;
    for (const Label& label : labels) {
        auto done = db.run(
            "UPDATE property_listing_platforms SET display_label = ?, version = ? "
            "WHERE id = ?",
            label.text, version + 1, ids().value(QStringLiteral("L")));
        EXPECT_EQ(done.has_value(), label.accepted) << label.text.toStdString();
        if (done) {
            ++version;
        } else {
            EXPECT_EQ(done.error().message(),
                      QStringLiteral("property_listing_platform_label_invalid"))
                << label.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace corvel::data
