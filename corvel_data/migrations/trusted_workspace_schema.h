#pragma once

#include "corvel_data/persistence/persistence_error.h"

#include <QSet>
#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Every schema object this build ever writes into a workspace file, with its exact stored text:
// what a new database holds, and what the upgrade ladder leaves after each of its steps from
// version 1 on. Built in memory once per process, when first needed; entries are
// "type|name|table|sql" with a unit separator between the parts.
QSet<QString> trustedWorkspaceSchemaObjects();

// Refuses a file whose catalog holds a table, index, trigger or view that is not among the
// trusted objects ("schema_object_untrusted"), before any statement or trigger of it is run by
// a migration step or an open. The sync store's own objects (on tables whose names begin with
// "bw_") and SQLite's internal tables are left to their owners. Only reads.
std::expected<void, PersistenceError> requireTrustedWorkspaceSchema(sqlite::Connection& connection);

}  // namespace corvel::data
