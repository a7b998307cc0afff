#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// What the owner configures for analysis and what the application records about its own
// outputs: date tags and their assignments, local metric targets, dashboards with widgets and
// per-scope defaults, saved comparisons and rankings, the append-only backup and HTML export
// histories, and the year-archive receipts with their clean-up queue. No operation opens a
// transaction.
namespace configuration_analysis_tables {

const TableDescriptor& dateTagRows();
const TableDescriptor& dateTagAssignmentRows();
// The first fifteen columns; the dimension step appends dimension_kind and dimension_key.
const TableDescriptor& localMetricTargetRows();
const TableDescriptor& dashboardDefinitionRows();
const TableDescriptor& dashboardWidgetInstanceRows();
const TableDescriptor& savedComparisonRows();
const TableDescriptor& savedRankingRows();
const TableDescriptor& htmlExportManifestRows();
const TableDescriptor& backupHistoryRows();

// The declared indexes of these tables, in declaration order (plain CREATE): the first six
// (date tags, assignments, targets) come before the stay indexes of the declared schema, the
// next six (dashboards, widgets, saved comparisons and rankings) after the listing-platform
// indexes, the last two (export and backup history) after the tax indexes. The target index is
// in its six-column form; the dimension step replaces it.
const QList<SchemaStatement>& declaredIndexes();
// The date-tag and target indexes of the effective configuration step (after the two property
// indexes), and the eight-column target index of the dimension step.
const QList<SchemaStatement>& effectiveConfigurationIndexes();
SchemaStatement localMetricTargetsScopeEffectiveIndex();

// Trigger texts. "First" forms are those of the effective configuration step; the others are
// the current forms.
SchemaStatement dateTagsImmutableHistoryFirstTrigger();
SchemaStatement dateTagsImmutableHistoryTrigger();
SchemaStatement dateTagAssignmentsValidateInsertTrigger();
SchemaStatement dateTagAssignmentsImmutableHistoryTrigger();
SchemaStatement localMetricTargetsValidateInsertFirstTrigger();
SchemaStatement localMetricTargetsValidateInsertTrigger();
SchemaStatement localMetricTargetsImmutableHistoryFirstTrigger();
SchemaStatement localMetricTargetsImmutableHistoryTrigger();

// The eight configuration-and-history indexes of these tables, IF NOT EXISTS, in step order
// without the three tax indexes (which come between the saved-ranking and the HTML export
// indexes).
const QList<SchemaStatement>& configurationHistoryIndexes();
// The eight triggers of dashboards, widgets and the two histories, plain CREATE.
const QList<SchemaStatement>& configurationHistoryTriggers();

// The scope-default table, its index and its two triggers, all IF NOT EXISTS.
SchemaStatement dashboardScopeDefaultsTable();
SchemaStatement dashboardScopeDefaultsIndex();
const QList<SchemaStatement>& dashboardScopeDefaultsTriggers();

// The receipt and clean-up tables and the two receipt triggers, plain CREATE, written over
// several lines.
const QList<SchemaStatement>& yearArchiveStatements();

// The tax indexes are given by the caller because the tax tables belong to another area; they
// run between the saved-ranking and the HTML export indexes.
std::expected<void, PersistenceError> createConfigurationHistoryIndexes(
    sqlite::Connection& connection, const QList<SchemaStatement>& taxIndexes);
std::expected<void, PersistenceError> createConfigurationHistoryTriggers(
    sqlite::Connection& connection);

// Replaces the date-tag history trigger by the form that lets archived tags be restored.
std::expected<void, PersistenceError> applyDateTagLifecycleMigration(
    sqlite::Connection& connection);
// Appends the dimension columns when missing and replaces the target index and triggers.
std::expected<void, PersistenceError> applyLocalTargetDimensionMigration(
    sqlite::Connection& connection);
// Creates the scope-default table with its index and triggers when missing and carries over
// the legacy default dashboard of each remembered scope.
std::expected<void, PersistenceError> applyDashboardScopeDefaultMigration(
    sqlite::Connection& connection);
// Brings a settings table of the first schema to the canonical columns, deriving region and
// default time zone from the locale tag; does nothing when the canonical columns are there.
// Fails with CorruptPortfolioMetadata "portfolio_settings_migration_source" when the table
// lacks even the first schema's columns.
std::expected<void, PersistenceError> applyPortfolioSettingsMigration(
    sqlite::Connection& connection);
// Adds the workspace preferences column to the settings table when missing.
std::expected<void, PersistenceError> applyWorkspacePreferencesMigration(
    sqlite::Connection& connection);
// Creates the year-archive tables and triggers (fails when they exist).
std::expected<void, PersistenceError> applyYearArchiveMigration(sqlite::Connection& connection);

}  // namespace configuration_analysis_tables
}  // namespace corvel::data
