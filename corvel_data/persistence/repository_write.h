#pragma once

#include "corvel_data/sqlite/savepoint.h"
#include "corvel_data/sqlite/sqlite_error.h"
#include "corvel_data/sqlite/transaction.h"

#include <expected>
#include <variant>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// One repository write as a unit of its own that joins whatever transaction is already open on
// the connection (the gateway's run, a journal commit): there it is a SAVEPOINT, so a refused
// write undoes only its own statements and the enclosing transaction still decides whether
// anything is kept. With no transaction open it is an IMMEDIATE transaction of its own, so that
// a write lock held by another connection shows as busy before any statement ran. Rolls back
// unless committed. Move-only; every repository that writes more than one statement uses it.
class RepositoryWrite {
public:
    static std::expected<RepositoryWrite, sqlite::SqliteError> begin(
        sqlite::Connection& connection);

    RepositoryWrite(RepositoryWrite&&) noexcept = default;
    RepositoryWrite& operator=(RepositoryWrite&&) noexcept = default;
    RepositoryWrite(const RepositoryWrite&) = delete;
    RepositoryWrite& operator=(const RepositoryWrite&) = delete;
    ~RepositoryWrite() = default;

    // True when the write runs inside a transaction that someone else owns.
    bool isNested() const { return std::holds_alternative<sqlite::Savepoint>(guard_); }

    // Keeps the work: releases the savepoint into the enclosing transaction, or commits the
    // write's own transaction. When that fails the work is rolled back once this is destroyed.
    std::expected<void, sqlite::SqliteError> commit();

private:
    explicit RepositoryWrite(sqlite::Savepoint savepoint) : guard_(std::move(savepoint)) {}
    explicit RepositoryWrite(sqlite::Transaction transaction) : guard_(std::move(transaction)) {}

    // Each guard rolls back in its destructor while still active.
    std::variant<sqlite::Savepoint, sqlite::Transaction> guard_;
};

}  // namespace corvel::data
