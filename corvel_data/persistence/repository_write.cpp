#include "corvel_data/persistence/repository_write.h"

#include "corvel_data/sqlite/connection.h"

#include <type_traits>
#include <utility>

namespace corvel::data {

std::expected<RepositoryWrite, sqlite::SqliteError> RepositoryWrite::begin(
    sqlite::Connection& connection) {
    if (connection.inTransaction()) {
        auto savepoint = connection.savepoint();
        if (!savepoint) {
            return std::unexpected(std::move(savepoint.error()));
        }
        return RepositoryWrite(std::move(*savepoint));
    }
    auto transaction = connection.beginTransaction(sqlite::TransactionKind::Immediate);
    if (!transaction) {
        return std::unexpected(std::move(transaction.error()));
    }
    return RepositoryWrite(std::move(*transaction));
}

std::expected<void, sqlite::SqliteError> RepositoryWrite::commit() {
    return std::visit(
        [](auto& guard) -> std::expected<void, sqlite::SqliteError> {
            using Guard = std::decay_t<decltype(guard)>;
            if constexpr (std::is_same_v<Guard, sqlite::Savepoint>) {
                return guard.release();
            } else {
                return guard.commit();
            }
        },
        guard_);
}

}  // namespace corvel::data
