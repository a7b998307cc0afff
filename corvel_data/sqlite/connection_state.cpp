#include "corvel_data/sqlite/connection_state.h"

#include <sqlite3.h>

#include <climits>

namespace corvel::data::sqlite::detail {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* skipWhitespace(const char* begin, const char* end) {
    while (begin < end && isSpace(*begin)) {
        ++begin;
    }
    return begin;
}

bool onlyWhitespace(const char* begin, const char* end) {
    return skipWhitespace(begin, end) == end;
}

}  // namespace

ConnectionState::ConnectionState(sqlite3* db, int statementCacheCapacity)
    : db_(db), cacheCapacity_(statementCacheCapacity) {}

ConnectionState::~ConnectionState() {
    close();
}

void ConnectionState::close() {
    if (db_ == nullptr) {
        return;
    }
    for (const CachedStatement& entry : cache_) {
        sqlite3_finalize(entry.statement);
    }
    cache_.clear();
    cacheIndex_.clear();
    collector_.detach(db_);
    // An open transaction is rolled back by the close.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

SqliteError ConnectionState::lastError(int rc, const QString& operation, const QString& sql) const {
    if (db_ == nullptr) {
        return SqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)), operation, sql);
    }
    // The connection's extended code is more precise than a primary rc; trust it
    // only when it describes the same failure.
    const int extended = sqlite3_extended_errcode(db_);
    const int code = (extended & 0xff) == (rc & 0xff) ? extended : rc;
    return SqliteError(code, QString::fromUtf8(sqlite3_errmsg(db_)), operation, sql);
}

SqliteError ConnectionState::closedError(const QString& operation) {
    return SqliteError(SQLITE_MISUSE, QStringLiteral("the database connection is closed"),
                       operation);
}

std::expected<sqlite3_stmt*, SqliteError> ConnectionState::prepare(QByteArrayView sql,
                                                                   bool persistent) {
    const QString operation = QStringLiteral("prepare");
    if (db_ == nullptr) {
        return std::unexpected(closedError(operation));
    }
    if (sql.size() > INT_MAX) {
        return std::unexpected(
            SqliteError(SQLITE_TOOBIG, QStringLiteral("SQL text too long"), operation));
    }
    const char* begin = sql.data();
    const char* end = begin + sql.size();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(db_, begin, static_cast<int>(sql.size()),
                           persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement, &tail);
    if (rc != SQLITE_OK) {
        return std::unexpected(lastError(rc, operation, QString::fromUtf8(sql)));
    }
    if (statement == nullptr) {
        return std::unexpected(SqliteError(SQLITE_MISUSE,
                                           QStringLiteral("the text holds no SQL statement"),
                                           operation, QString::fromUtf8(sql)));
    }
    if (tail != nullptr && !onlyWhitespace(tail, end)) {
        // Whatever follows must compile to nothing (comments); anything else would
        // be silently dropped.
        sqlite3_stmt* next = nullptr;
        const int tailRc =
            sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, nullptr);
        const bool extra = tailRc != SQLITE_OK || next != nullptr;
        sqlite3_finalize(next);
        if (extra) {
            sqlite3_finalize(statement);
            return std::unexpected(
                SqliteError(SQLITE_MISUSE,
                            QStringLiteral("more than one SQL statement; use exec() for scripts"),
                            operation, QString::fromUtf8(sql)));
        }
    }
    return statement;
}

std::expected<void, SqliteError> ConnectionState::exec(QByteArrayView sql) {
    const QString operation = QStringLiteral("exec");
    if (db_ == nullptr) {
        return std::unexpected(closedError(operation));
    }
    if (sql.size() > INT_MAX) {
        return std::unexpected(
            SqliteError(SQLITE_TOOBIG, QStringLiteral("SQL text too long"), operation));
    }
    const char* position = sql.data();
    const char* end = position + sql.size();
    // Whitespace skipped so that an error names its statement without the gap.
    while ((position = skipWhitespace(position, end)) < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int rc =
            sqlite3_prepare_v2(db_, position, static_cast<int>(end - position), &statement, &tail);
        if (rc != SQLITE_OK) {
            return std::unexpected(
                lastError(rc, operation, QString::fromUtf8(QByteArrayView(position, end))));
        }
        if (statement == nullptr) {
            break;  // only whitespace or comments left
        }
        do {
            rc = sqlite3_step(statement);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            SqliteError error = lastError(rc, operation, QString::fromUtf8(sqlite3_sql(statement)));
            sqlite3_finalize(statement);
            settle();
            return std::unexpected(std::move(error));
        }
        sqlite3_finalize(statement);
        settle();
        position = tail;
    }
    return {};
}

sqlite3_stmt* ConnectionState::takeCached(const QByteArray& sql) {
    const auto found = cacheIndex_.constFind(sql);
    if (found == cacheIndex_.constEnd()) {
        return nullptr;
    }
    sqlite3_stmt* statement = found.value()->statement;
    cache_.erase(found.value());
    cacheIndex_.erase(found);
    return statement;
}

void ConnectionState::giveBack(const QByteArray& sql, sqlite3_stmt* statement) {
    // A statement left mid-way would keep its read transaction (and WAL snapshot).
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (db_ == nullptr || cacheCapacity_ <= 0 || cacheIndex_.contains(sql)) {
        sqlite3_finalize(statement);
        return;
    }
    cache_.push_front(CachedStatement{sql, statement});
    cacheIndex_.insert(sql, cache_.begin());
    if (static_cast<int>(cache_.size()) > cacheCapacity_) {
        cacheIndex_.remove(cache_.back().sql);
        sqlite3_finalize(cache_.back().statement);
        cache_.pop_back();
    }
}

}  // namespace corvel::data::sqlite::detail
