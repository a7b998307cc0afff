#pragma once

#include "corvel_data/sqlite/changed_tables_collector.h"
#include "corvel_data/sqlite/savepoint.h"
#include "corvel_data/sqlite/sqlite_error.h"
#include "corvel_data/sqlite/statement.h"
#include "corvel_data/sqlite/statement_gate.h"
#include "corvel_data/sqlite/transaction.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

struct sqlite3;

namespace corvel::data::sqlite {

namespace detail {
class ConnectionState;
}

enum class OpenMode {
    ReadWriteCreate,  // creates the file when missing
    ReadWrite,        // the file must exist
    ReadOnly,
};

enum class JournalMode { Delete, Truncate, Persist, Memory, Wal, Off };

enum class Synchronous { Off, Normal, Full, Extra };

struct OpenOptions {
    OpenMode mode = OpenMode::ReadWriteCreate;
    // Accept "file:" URIs ("file:/path/db?mode=ro") as the path.
    bool uri = false;
    std::chrono::milliseconds busyTimeout{5000};
    // For database files that came from outside: no writable_schema or other
    // ways to corrupt the file through SQL (SQLITE_DBCONFIG_DEFENSIVE), and
    // schema objects may not call functions with side effects (trusted_schema=OFF).
    bool defensive = false;
    bool foreignKeys = true;
    // Left as the file has it when not given.
    std::optional<JournalMode> journalMode;
    std::optional<Synchronous> synchronous;
    // Prepared statements kept by prepareCached/query/run/scalar.
    int statementCacheCapacity = 64;
};

// One SQLite database connection: opened with extended result codes, closed with
// sqlite3_close_v2 when destroyed. Move-only; a moved-from or closed connection
// answers every call with an SQLITE_MISUSE error. Used by one thread at a time,
// together with its statements and guards.
class Connection {
public:
    // Applies the options in order (busy timeout, defensive mode, foreign keys,
    // journal mode, synchronous); any failure closes the handle again.
    static std::expected<Connection, SqliteError> open(const QString& path,
                                                       const OpenOptions& options = {});

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool isOpen() const;
    // Rolls back an open transaction. Statements still alive keep SQLite's handle
    // until they are destroyed but answer with SQLITE_MISUSE errors.
    void close();

    // The file of the "main" database; empty for in-memory and temporary ones.
    QString path() const;
    bool isReadOnly() const;
    bool inTransaction() const;
    std::int64_t lastInsertRowId() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // Rows changed by every INSERT, UPDATE or DELETE since the connection opened, trigger
    // programs included; never goes down, also when a transaction rolls back.
    std::int64_t totalChanges() const;

    // Runs every statement of the text in turn (a schema, a migration step); rows
    // are ignored. Stops at the first error; earlier statements keep their effect
    // unless the caller wraps the call in a transaction.
    std::expected<void, SqliteError> exec(QByteArrayView sql);

    // One statement; text after it other than comments is refused.
    std::expected<Statement, SqliteError> prepare(QByteArrayView sql);
    // As prepare, but the compiled statement is kept on the connection and reused
    // for the same text once the returned Statement is destroyed.
    std::expected<Statement, SqliteError> prepareCached(QByteArrayView sql);
    // A cached statement with the values bound to its parameters 1..n.
    template <class... Args>
    std::expected<Statement, SqliteError> query(QByteArrayView sql, const Args&... values);
    // A cached statement, bound and stepped to the end.
    template <class... Args>
    std::expected<void, SqliteError> run(QByteArrayView sql, const Args&... values);
    // The first column of the first row; nullopt when there is no row or the value
    // is NULL.
    template <class T, class... Args>
    std::expected<std::optional<T>, SqliteError> scalar(QByteArrayView sql, const Args&... values);

    std::expected<Transaction, SqliteError> beginTransaction(
        TransactionKind kind = TransactionKind::Deferred);
    std::expected<Savepoint, SqliteError> savepoint();

    std::expected<void, SqliteError> setBusyTimeout(std::chrono::milliseconds timeout);
    // See OpenOptions::defensive. Cannot be switched off again on this connection.
    std::expected<void, SqliteError> enableDefensive();
    // SQLite ignores this inside a transaction; that is reported as an error.
    std::expected<void, SqliteError> setForeignKeys(bool enabled);
    std::expected<bool, SqliteError> foreignKeys();
    // Fails when SQLite keeps another mode (WAL on a read-only file that is not
    // in WAL yet, any mode but memory/off for an in-memory database).
    std::expected<void, SqliteError> setJournalMode(JournalMode mode);
    std::expected<JournalMode, SqliteError> journalMode();
    std::expected<void, SqliteError> setSynchronous(Synchronous mode);
    std::expected<Synchronous, SqliteError> synchronous();
    std::expected<int, SqliteError> userVersion();
    std::expected<void, SqliteError> setUserVersion(int version);

    // Receives the tables each committed transaction changed; an empty handler
    // stops collecting. See ChangedTablesCollector for what counts.
    void setChangedTablesHandler(ChangedTablesHandler handler);

    // Every later prepare, cached prepare and exec passes the gate first; a refused one fails
    // with the gate's error and never reaches SQLite. Null removes the gate. The connection's own
    // transaction and savepoint statements are not gated.
    void setStatementGate(std::shared_ptr<const StatementGate> gate);

    // For SQLite calls this layer does not wrap; do not close it.
    sqlite3* nativeHandle() const;

private:
    friend class Backup;
    explicit Connection(std::shared_ptr<detail::ConnectionState> state);
    std::expected<Statement, SqliteError> prepareStatement(QByteArrayView sql, bool cached);
    std::expected<void, SqliteError> admit(const GatedStatement& statement) const;

    std::shared_ptr<detail::ConnectionState> state_;
};

template <class... Args>
std::expected<Statement, SqliteError> Connection::query(QByteArrayView sql, const Args&... values) {
    auto statement = prepareCached(sql);
    if (statement) {
        statement->bindAll(values...);
    }
    return statement;
}

template <class... Args>
std::expected<void, SqliteError> Connection::run(QByteArrayView sql, const Args&... values) {
    auto statement = query(sql, values...);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    return statement->run();
}

template <class T, class... Args>
std::expected<std::optional<T>, SqliteError> Connection::scalar(QByteArrayView sql,
                                                                const Args&... values) {
    auto statement = query(sql, values...);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    auto stepped = statement->step();
    if (!stepped) {
        return std::unexpected(std::move(stepped.error()));
    }
    if (*stepped == StepResult::Done) {
        return std::optional<T>();
    }
    return statement->template column<std::optional<T>>(0);
}

}  // namespace corvel::data::sqlite
