#pragma once

#include "corvel_data/database/migration_registry.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_domain/core/instant.h"

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Writes the whole registry as the history of a new database, every row with the same
// applied_at. The registry is validated before the first insert; an id already present fails
// on its primary key. Opens no transaction: the creation path decides.
std::expected<void, PersistenceError> recordFreshMigrationHistory(sqlite::Connection& connection,
                                                                  const domain::Instant& appliedAt);
std::expected<void, PersistenceError> recordFreshMigrationHistory(
    sqlite::Connection& connection, const domain::Instant& appliedAt,
    const QList<PortfolioMigrationDescriptor>& registry);

// Compares the stored history row by row (ordered by migration id) with the registry: id,
// predecessor, checksum and note; applied_at is not compared. Reads only.
// "migration_history_count" when the row count differs, else "migration_history_" + the
// migration id of the first entry whose row differs.
std::expected<void, PersistenceError> verifyPortfolioMigrationHistory(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> verifyPortfolioMigrationHistory(
    sqlite::Connection& connection, const QList<PortfolioMigrationDescriptor>& registry);

}  // namespace corvel::data
