#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The record tables of scopes and properties, configuration and analysis, income and stays,
// expenses and imports taken together: their declared tables and indexes in declaration order
// and the creation of all their objects at the current schema.
namespace workspace_record_tables {

// The declared tables of these areas, in declaration order.
const QList<const TableDescriptor*>& declaredTables();
// Their declared indexes, in declaration order.
const QList<SchemaStatement>& declaredIndexes();

// Creates every table, index and trigger of these areas at the current schema on a database
// that already holds the core tables (and the attachment table the cover triggers read): the
// declared tables and indexes first, then the trigger and step operations of these areas in the
// order a new workspace runs them, so that the stored texts equal those of an upgraded file.
// Runs statement by statement and opens no transaction.
std::expected<void, PersistenceError> createRecordTables(sqlite::Connection& connection);

}  // namespace workspace_record_tables
}  // namespace corvel::data
