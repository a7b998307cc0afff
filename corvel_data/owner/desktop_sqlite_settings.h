#pragma once

#include "corvel_data/sqlite/sqlite_error.h"

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The set-up of every desktop connection to a workspace file or a copy of one, run before any
// other statement: foreign keys on, WAL journal, full synchronous writes, 5000 ms busy timeout,
// in that order. Fails when SQLite refuses or silently keeps another value (foreign keys inside
// an open transaction, a journal that cannot become WAL), so the caller fails that open. Fits
// MigrationConnectionSetup.
std::expected<void, sqlite::SqliteError> configureDesktopSqlite(sqlite::Connection& connection);

}  // namespace corvel::data
