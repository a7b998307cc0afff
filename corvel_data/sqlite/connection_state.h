#pragma once

#include "corvel_data/sqlite/changed_tables_collector.h"
#include "corvel_data/sqlite/sqlite_error.h"
#include "corvel_data/sqlite/statement_gate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <cstdint>
#include <expected>
#include <list>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace corvel::data::sqlite::detail {

// What a connection, its statements and its guards share. It lives on the heap
// behind a shared_ptr so that a Connection can move and a statement that outlives
// close() still finds a valid (closed) state instead of a dangling pointer.
class ConnectionState {
public:
    ConnectionState(sqlite3* db, int statementCacheCapacity);
    ~ConnectionState();
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;

    sqlite3* db() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }
    // Finalizes the cached statements and closes with sqlite3_close_v2: statements
    // still held elsewhere keep the handle alive as a "zombie" until they go.
    void close();

    // The connection's current error, for a call that returned rc.
    SqliteError lastError(int rc, const QString& operation, const QString& sql) const;
    static SqliteError closedError(const QString& operation);

    // One statement; text after it other than whitespace or comments is refused.
    std::expected<sqlite3_stmt*, SqliteError> prepare(QByteArrayView sql, bool persistent);
    // Every statement of the text in turn, rows ignored; stops at the first error.
    std::expected<void, SqliteError> exec(QByteArrayView sql);

    // A cached statement for the text, or nullptr; the caller owns it until it
    // gives it back.
    sqlite3_stmt* takeCached(const QByteArray& sql);
    // Resets the statement, clears its bindings and keeps it for the next caller.
    void giveBack(const QByteArray& sql, sqlite3_stmt* statement);

    ChangedTablesCollector& collector() { return collector_; }
    // After every statement step, reset or finalize: delivers committed changes.
    void settle() { collector_.settle(db_); }

    std::uint64_t nextSavepointNumber() { return ++savepointCounter_; }

    const StatementGate* gate() const { return gate_.get(); }
    void setGate(std::shared_ptr<const StatementGate> gate) { gate_ = std::move(gate); }

private:
    struct CachedStatement {
        QByteArray sql;
        sqlite3_stmt* statement;
    };

    sqlite3* db_;
    int cacheCapacity_;
    std::list<CachedStatement> cache_;  // most recently returned first
    QHash<QByteArray, std::list<CachedStatement>::iterator> cacheIndex_;
    ChangedTablesCollector collector_;
    std::uint64_t savepointCounter_ = 0;
    std::shared_ptr<const StatementGate> gate_;
};

}  // namespace corvel::data::sqlite::detail
