#include "corvel_data/sqlite/savepoint.h"

#include "corvel_data/sqlite/connection_state.h"

#include <sqlite3.h>

#include <utility>

namespace corvel::data::sqlite {

namespace {

SqliteError inactive(const char* operation) {
    return SqliteError(SQLITE_MISUSE, QStringLiteral("the savepoint is no longer active"),
                       QString::fromLatin1(operation));
}

}  // namespace

Savepoint::Savepoint(std::shared_ptr<detail::ConnectionState> state, QByteArray name,
                     std::size_t level)
    : state_(std::move(state)), name_(std::move(name)), level_(level), active_(true) {}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : state_(std::move(other.state_)),
      name_(std::move(other.name_)),
      level_(other.level_),
      active_(std::exchange(other.active_, false)) {}

Savepoint& Savepoint::operator=(Savepoint&& other) noexcept {
    if (this != &other) {
        if (active_) {
            (void)rollback();
        }
        state_ = std::move(other.state_);
        name_ = std::move(other.name_);
        level_ = other.level_;
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

Savepoint::~Savepoint() {
    if (active_) {
        (void)rollback();
    }
}

std::expected<void, SqliteError> Savepoint::release() {
    if (!active_) {
        return std::unexpected(inactive("release savepoint"));
    }
    if (!state_->isOpen()) {
        active_ = false;
        return std::unexpected(
            detail::ConnectionState::closedError(QStringLiteral("release savepoint")));
    }
    auto released = state_->exec("RELEASE \"" + name_ + "\"");
    if (!released && sqlite3_get_autocommit(state_->db()) == 0) {
        return released;
    }
    state_->collector().savepointReleased(level_);
    active_ = false;
    return released;
}

std::expected<void, SqliteError> Savepoint::rollback() {
    if (!active_) {
        return std::unexpected(inactive("roll back savepoint"));
    }
    active_ = false;
    if (!state_->isOpen()) {
        return {};  // closing rolled everything back
    }
    auto rolledBack = state_->exec("ROLLBACK TO \"" + name_ + "\"");
    if (!rolledBack) {
        // The savepoint is gone when SQLite rolled the whole transaction back; the
        // goal of this call is then met.
        if (sqlite3_get_autocommit(state_->db()) != 0) {
            return {};
        }
        return rolledBack;
    }
    state_->collector().savepointRolledBack(level_);
    return state_->exec("RELEASE \"" + name_ + "\"");
}

}  // namespace corvel::data::sqlite
