#include "corvel_data/owner/desktop_sqlite_settings.h"

#include "corvel_data/sqlite/connection.h"

namespace corvel::data {

std::expected<void, sqlite::SqliteError> configureDesktopSqlite(sqlite::Connection& connection) {
    // The setters run the pragma and read the value back, so a setting SQLite quietly keeps at
    // its old value fails here instead of leaving a connection without WAL or foreign keys.
    if (auto set = connection.setForeignKeys(true); !set) {
        return set;
    }
    if (auto set = connection.setJournalMode(sqlite::JournalMode::Wal); !set) {
        return set;
    }
    if (auto set = connection.setSynchronous(sqlite::Synchronous::Full); !set) {
        return set;
    }
    return connection.exec("PRAGMA busy_timeout = 5000");
}

}  // namespace corvel::data
