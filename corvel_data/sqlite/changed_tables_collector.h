#pragma once

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

struct sqlite3;

namespace corvel::data::sqlite {

// Receives the sorted names of the tables of the "main" database whose rows a
// transaction changed, once that transaction is durably committed.
using ChangedTablesHandler = std::function<void(const QStringList& tables)>;

// Collects the tables changed by the current transaction of one connection and
// hands them over only after the commit is final. A connection owns one and feeds
// it; see Connection::setChangedTablesHandler.
//
// Rows are seen through the pre-update hook rather than sqlite3_update_hook: the
// update hook stays silent for WITHOUT ROWID tables and for "DELETE FROM t" without
// WHERE (the truncate optimisation), and watchers would then miss changes.
//
// SQLite's commit hook runs before the commit is final (a busy or failed COMMIT
// keeps the transaction open), so at that point the tables only move to a
// "committing" set. settle() runs after every statement this layer finishes and
// delivers that set once the connection is back in autocommit mode; if the
// transaction is still open, the commit failed and the tables stay pending. A
// rollback drops everything. Savepoints opened through this layer restore the set
// they started with when rolled back; a raw "ROLLBACK TO" in SQL keeps the tables
// it undid, which may report a table that did not change but never misses one.
//
// Tables of "temp" and attached databases and SQLite's own sqlite_* tables are not
// reported. Not thread-safe: used on the connection's thread only.
class ChangedTablesCollector {
public:
    ChangedTablesCollector() = default;
    ChangedTablesCollector(const ChangedTablesCollector&) = delete;
    ChangedTablesCollector& operator=(const ChangedTablesCollector&) = delete;

    // Installs the hooks on db and starts collecting with a clean slate; an empty
    // handler removes them.
    void attach(sqlite3* db, ChangedTablesHandler handler);
    void detach(sqlite3* db);
    bool isAttached() const { return static_cast<bool>(handler_); }

    // After every step, reset or finalize of a statement on the connection.
    void settle(sqlite3* db);

    // Bookkeeping of the savepoint guards. savepointOpened returns the level that
    // the other two calls name (notTracked while no handler is attached).
    static constexpr std::size_t notTracked = static_cast<std::size_t>(-1);
    std::size_t savepointOpened();
    void savepointRolledBack(std::size_t level);
    void savepointReleased(std::size_t level);

private:
    static void onPreUpdate(void* self, sqlite3* db, int operation, const char* database,
                            const char* table, long long oldKey, long long newKey);
    static int onCommit(void* self);
    static void onRollback(void* self);

    ChangedTablesHandler handler_;
    QSet<QByteArray> pending_;
    QSet<QByteArray> committing_;
    std::vector<QSet<QByteArray>> savepoints_;
    // The last table noted, so that a statement touching many rows of one table
    // costs one comparison per row.
    QByteArray lastTable_;
};

}  // namespace corvel::data::sqlite
