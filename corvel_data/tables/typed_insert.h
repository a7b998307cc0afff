#pragma once

#include "corvel_data/persistence/persistence_error.h"

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

class TableCompanion;
class TableRow;

// Inserts the companion's present slots, or the row's column values, as one row of its table,
// after the insert check: a check that fails gives its InternalPersistenceError and runs no
// SQL. The values are bound; only the declared column names reach the statement text. Opens no
// transaction. A refusal of the database (a check, key, foreign key or trigger abort) gives its
// sqlite::SqliteError.
std::expected<void, PersistenceError> insertCompanion(sqlite::Connection& connection,
                                                      const TableCompanion& companion);
std::expected<void, PersistenceError> insertRow(sqlite::Connection& connection,
                                                const TableRow& row);

}  // namespace corvel::data
