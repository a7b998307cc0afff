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

// CSV imports as sanitized provenance: one batch per file, one row per source line, the
// user's listing mappings and one link per record a committed row created. Rows and links are
// never deleted, provenance never changes, and a batch is marked committed or rolled back only
// when every row and link agrees. No operation opens a transaction of its own.
namespace import_tables {

const TableDescriptor& importBatchRows();
const TableDescriptor& importListingMappingRows();
const TableDescriptor& importSourceRows();
const TableDescriptor& importRecordLinkRows();

// The thirteen declared indexes, with import_links_record on (batch_id, record_kind,
// record_id).
const QList<SchemaStatement>& declaredIndexes();
// The indexes of the import provenance step, whose import_links_record is still on
// (record_kind, record_id).
const QList<SchemaStatement>& importPersistenceIndexes();
SchemaStatement importLinksRecordIndex();

// The thirteen triggers of the import provenance step, in creation order, with the first form
// of import_links_validate_insert (ordinary commit path only).
const QList<SchemaStatement>& importPersistenceTriggers();

// The stay repair path: a committed earnings row may link the stay it was repaired into.
inline constexpr char stayLinkSourceFragment[] =
    "AND r.status = 'ready' AND b.preview_status = 'ready')";
QString stayLinkSourceReplacement();
// The stay-id exception of the income history trigger for the same repair.
inline constexpr char stayLinkIncomeFragment[] = "OR NEW.stay_id IS NOT OLD.stay_id ";
QString stayLinkIncomeReplacement();
// The reviewed cancellation path: a reservation row may link a stay of another earnings batch.
inline constexpr char cancellationLinkFragment[] =
    "AND s.source_kind = 'import' AND s.import_link_key = NEW.batch_id ";
QString cancellationLinkReplacement();

std::expected<void, PersistenceError> createImportPersistenceIndexes(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> createImportPersistenceTriggers(
    sqlite::Connection& connection);

// Lets the same record be linked by several batches, once per batch.
std::expected<void, PersistenceError> applyImportReconciliationLinksMigration(
    sqlite::Connection& connection);
// Widens the link source check and the income history trigger for the stay repair; fails with
// CorruptPortfolioMetadata when either stored text lacks the fragment it replaces.
std::expected<void, PersistenceError> applyImportStayLinksMigration(sqlite::Connection& connection);
// Widens the stay check of the link trigger for reviewed cancellations.
std::expected<void, PersistenceError> applyImportCancellationLinksMigration(
    sqlite::Connection& connection);

}  // namespace import_tables
}  // namespace corvel::data
