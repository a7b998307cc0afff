#pragma once

#include "corvel_data/sqlite/sqlite_error.h"

#include <QByteArray>

#include <cstddef>
#include <expected>
#include <memory>

namespace corvel::data::sqlite {

namespace detail {
class ConnectionState;
}

// A SAVEPOINT that rolls back to where it began unless released. Made by
// Connection::savepoint; each gets a name unique on its connection, so they nest
// freely, inside a transaction or on their own (the outermost release then
// commits). Move-only.
class Savepoint {
public:
    Savepoint(Savepoint&& other) noexcept;
    Savepoint& operator=(Savepoint&& other) noexcept;
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    // Rolls back if still active; errors of that rollback are dropped.
    ~Savepoint();

    bool isActive() const { return active_; }
    const QByteArray& name() const { return name_; }

    // Keeps the work as part of the enclosing transaction (RELEASE). On failure the
    // savepoint stays active.
    std::expected<void, SqliteError> release();
    // Undoes the work since the savepoint began and ends it (ROLLBACK TO, RELEASE).
    std::expected<void, SqliteError> rollback();

private:
    friend class Connection;
    Savepoint(std::shared_ptr<detail::ConnectionState> state, QByteArray name, std::size_t level);

    std::shared_ptr<detail::ConnectionState> state_;
    QByteArray name_;
    std::size_t level_ = 0;  // the change collector's level
    bool active_ = false;
};

}  // namespace corvel::data::sqlite
