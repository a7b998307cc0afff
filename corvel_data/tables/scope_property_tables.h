#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include "corvel_domain/core/instant.h"

#include <expected>
#include <functional>
#include <utility>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The listings ("properties") of a portfolio, property groups and their time-bounded
// memberships, the remembered scope, the effective-dated use profiles and weekend definitions,
// the booking-platform listings, and the extension tables of lifecycle fields, display order,
// recent scopes and cover photos. Every operation runs its statements one at a time on the open
// connection and opens no transaction: the caller decides.
namespace scope_property_tables {

const TableDescriptor& propertyScopeRows();
const TableDescriptor& propertyGroupScopeRows();
const TableDescriptor& propertyGroupMembershipScopeRows();
const TableDescriptor& activeScopePreferenceRows();
const TableDescriptor& propertyUseProfileRows();
const TableDescriptor& weekendConfigurationRows();
const TableDescriptor& propertyListingPlatformRows();

// The declared indexes of these tables, in declaration order (plain CREATE): the first ten
// (properties, groups, memberships, use profiles, weekends) sit before the date-tag indexes of
// the declared schema, the last three (listing platforms) after the import indexes.
const QList<SchemaStatement>& declaredIndexes();

// The three properties indexes, two group indexes and three membership indexes, in the order
// the scope step creates them.
const QList<SchemaStatement>& scopeIndexes();
// The membership triggers, properties_reject_delete and property_groups_reject_delete. The
// group trigger lives only until the group persistence step drops it.
const QList<SchemaStatement>& scopeTriggers();
SchemaStatement propertyGroupsRejectDeleteTrigger();

// The eight indexes and the triggers of the effective configuration step, in their first forms
// (the date-tag and target objects come from the configuration tables).
const QList<SchemaStatement>& effectiveConfigurationIndexes();
const QList<SchemaStatement>& effectiveConfigurationTriggers();

// `<table>_immutable_history`: only closing an open period once (with an end after its start)
// and archiving once pass; `columns` may never change.
SchemaStatement effectiveHistoryProtectionTrigger(const QStringList& columns, const QString& table);
// `<table>_reject_delete`, aborting with '<table>_archive_required'.
SchemaStatement effectiveRejectDeleteTrigger(const QString& table);

// The seven extension tables of the repository-contract step, its nine bounded-query indexes
// (two sit on attachment and document tables) and its four triggers, all IF NOT EXISTS.
const QList<SchemaStatement>& repositoryContractTables();
const QList<SchemaStatement>& repositoryContractIndexes();
const QList<SchemaStatement>& repositoryContractTriggers();

// The notes column that the group persistence step appends to the group extensions.
QString propertyGroupNotesColumnDefinition();

// The listing-platform indexes and triggers as the platform step writes them (IF NOT EXISTS).
const QList<SchemaStatement>& propertyListingPlatformIndexes();
const QList<SchemaStatement>& propertyListingPlatformTriggers();

// Inclusive ranges of Unicode scalar values.
using ScalarRange = std::pair<int, int>;
// "(scalar = N)" or "(scalar BETWEEN A AND B)" per range, joined with " OR ".
QString propertyListingPlatformRangePredicate(const QList<ScalarRange>& ranges);
// The EXISTS expression over NEW.display_label that holds when the label is unsafe.
QString propertyListingPlatformInvalidLabelExpression();
// The range tables the label expression is built from.
const QList<ScalarRange>& labelUnsafeRanges();
const QList<ScalarRange>& labelWhitespaceRanges();
const QList<ScalarRange>& labelVariationRanges();
const QList<ScalarRange>& labelMarkRanges();
const QList<ScalarRange>& labelEmojiBaseRanges();

std::expected<void, PersistenceError> createScopeIndexes(sqlite::Connection& connection);
std::expected<void, PersistenceError> createScopeTriggers(sqlite::Connection& connection);
std::expected<void, PersistenceError> createEffectiveConfigurationIndexes(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> createEffectiveConfigurationTriggers(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> createEffectiveHistoryProtectionTriggers(
    sqlite::Connection& connection, const QStringList& columns, const QString& table);
std::expected<void, PersistenceError> createRepositoryContractTables(
    sqlite::Connection& connection);
// All nine indexes: the attachment and document tables must exist.
std::expected<void, PersistenceError> createRepositoryContractIndexes(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> createRepositoryContractTriggers(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> createPropertyListingPlatformIndexes(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> createPropertyListingPlatformTriggers(
    sqlite::Connection& connection);

// Gives every unarchived property that has an active, confirmed, user-confirmed mapping of the
// Airbnb reservations export, and no current Airbnb platform row, an Airbnb platform row. The
// clock is read once for the rows' instant and drives the id generator.
std::expected<void, PersistenceError> backfillUnambiguousAirbnbPropertyPlatforms(
    sqlite::Connection& connection, const std::function<domain::Instant()>& clock);

// Extends the first area profile saved together with its property back to 0001-01-01, with a
// system audit event per profile. A profile qualifies only when the audit history shows both
// records created in one operation and the profile starts within a day of its creation.
std::expected<void, PersistenceError> applyPropertyInitialAreaMigration(
    sqlite::Connection& connection, const std::function<domain::Instant()>& clock);

// Rebuilds the core and scope tables of a file that was found at schema 2 to their current
// definitions, keeping every row and every trigger. Turns foreign-key enforcement off for the
// duration (so it must run outside a transaction) and on again, also after a failure.
std::expected<void, PersistenceError> canonicalizeLegacyCoreSchema(sqlite::Connection& connection);
// The scope part of it: the four scope tables rebuilt through versioned copies, and their
// indexes created again.
std::expected<void, PersistenceError> canonicalizeLegacyScopeSchema(sqlite::Connection& connection);

// Gives the group extensions their notes column when missing, an extension row to every group
// without one (numbered after the portfolio's largest display order, by creation), and drops
// the group delete guard.
std::expected<void, PersistenceError> applyPropertyGroupPersistenceMigration(
    sqlite::Connection& connection);

}  // namespace scope_property_tables
}  // namespace corvel::data
