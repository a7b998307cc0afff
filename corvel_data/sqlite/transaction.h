#pragma once

#include "corvel_data/sqlite/sqlite_error.h"

#include <expected>
#include <memory>

namespace corvel::data::sqlite {

namespace detail {
class ConnectionState;
}

// How BEGIN takes its locks: Deferred on first use, Immediate takes the write lock
// at once (so SQLITE_BUSY shows up at BEGIN rather than at the first write),
// Exclusive also keeps readers out outside WAL mode.
enum class TransactionKind { Deferred, Immediate, Exclusive };

// A BEGIN ... COMMIT on a connection that rolls back unless committed. Made by
// Connection::beginTransaction; move-only.
class Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back if still active; errors of that rollback are dropped.
    ~Transaction();

    bool isActive() const { return active_; }

    // On failure the transaction stays active when SQLite keeps it open (busy,
    // a deferred foreign-key violation): the caller may retry or let it roll back.
    // If SQLite had already rolled it back (after a disk-full error, for example),
    // it is no longer active and the error says so.
    std::expected<void, SqliteError> commit();
    // Succeeds as well when SQLite had already rolled the transaction back.
    std::expected<void, SqliteError> rollback();

private:
    friend class Connection;
    explicit Transaction(std::shared_ptr<detail::ConnectionState> state);

    std::shared_ptr<detail::ConnectionState> state_;
    bool active_ = false;
};

}  // namespace corvel::data::sqlite
