#include "corvel_data/sqlite/transaction.h"

#include "corvel_data/sqlite/connection_state.h"

#include <sqlite3.h>

#include <utility>

namespace corvel::data::sqlite {

Transaction::Transaction(std::shared_ptr<detail::ConnectionState> state)
    : state_(std::move(state)), active_(true) {}

Transaction::Transaction(Transaction&& other) noexcept
    : state_(std::move(other.state_)), active_(std::exchange(other.active_, false)) {}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
    if (this != &other) {
        if (active_) {
            (void)rollback();
        }
        state_ = std::move(other.state_);
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

Transaction::~Transaction() {
    if (active_) {
        (void)rollback();
    }
}

std::expected<void, SqliteError> Transaction::commit() {
    if (!active_) {
        return std::unexpected(SqliteError(SQLITE_MISUSE,
                                           QStringLiteral("the transaction is no longer active"),
                                           QStringLiteral("commit")));
    }
    if (!state_->isOpen()) {
        active_ = false;
        return std::unexpected(detail::ConnectionState::closedError(QStringLiteral("commit")));
    }
    auto committed = state_->exec("COMMIT");
    if (!committed && sqlite3_get_autocommit(state_->db()) == 0) {
        return committed;  // still open
    }
    active_ = false;
    return committed;
}

std::expected<void, SqliteError> Transaction::rollback() {
    if (!active_) {
        return std::unexpected(SqliteError(SQLITE_MISUSE,
                                           QStringLiteral("the transaction is no longer active"),
                                           QStringLiteral("rollback")));
    }
    active_ = false;
    if (!state_->isOpen() || sqlite3_get_autocommit(state_->db()) != 0) {
        return {};  // closing or SQLite itself already rolled it back
    }
    return state_->exec("ROLLBACK");
}

}  // namespace corvel::data::sqlite
