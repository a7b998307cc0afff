#include "corvel_data/database/portfolio_database.h"

#include <utility>

namespace corvel::data {

PortfolioDatabase::PortfolioDatabase(sqlite::Connection connection,
                                     std::shared_ptr<PortfolioMigrationStrategy> migration,
                                     Clock clock,
                                     MigrationBoundaryObserver migrationBoundaryObserver)
    : connection_(std::move(connection)),
      migration_(std::move(migration)),
      clock_(clock ? std::move(clock) : Clock(&domain::Instant::now)),
      migrationBoundaryObserver_(std::move(migrationBoundaryObserver)) {}

domain::Instant PortfolioDatabase::now() const {
    return clock_();
}

std::expected<void, PersistenceError> PortfolioDatabase::ensureOpen() {
    if (opened_) {
        return {};
    }
    auto stored = connection_.userVersion();
    if (!stored) {
        return std::unexpected(PersistenceError(std::move(stored.error())));
    }
    if (*stored == 0) {
        if (auto created = migration_->onCreate(*this); !created) {
            return created;
        }
    } else if (*stored != schemaVersion) {
        if (auto upgraded = migration_->onUpgrade(*this, *stored, schemaVersion); !upgraded) {
            return upgraded;
        }
    }
    if (auto prepared = migration_->beforeOpen(*this); !prepared) {
        return prepared;
    }
    opened_ = true;
    return {};
}

std::expected<void, PersistenceError> PortfolioDatabase::notifyMigrationBoundary(
    int version, MigrationBoundaryPhase phase) {
    if (!migrationBoundaryObserver_) {
        return {};
    }
    auto descriptor = migrationForVersion(version);
    if (!descriptor) {
        return std::unexpected(PersistenceError(descriptor.error()));
    }
    return migrationBoundaryObserver_(*descriptor, phase);
}

}  // namespace corvel::data
