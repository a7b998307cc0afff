#pragma once

#include "corvel_data/database/migration_registry.h"
#include "corvel_data/database/portfolio_migration_strategy.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/instant.h"

#include <expected>
#include <functional>
#include <memory>

namespace corvel::data {

enum class MigrationBoundaryPhase { beforeApply, afterApply };

// Called around each upgrade step: beforeApply ahead of the step's transaction, afterApply once
// it has committed. An error stops the upgrade; the steps committed so far stay.
using MigrationBoundaryObserver = std::function<std::expected<void, PersistenceError>(
    const PortfolioMigrationDescriptor&, MigrationBoundaryPhase)>;

// The workspace database on one connection: its clock, its migration strategy and the schema
// version it brings every file to. Used from one thread at a time; not copyable or movable,
// because repositories keep a reference to its connection.
class PortfolioDatabase {
public:
    using Clock = std::function<domain::Instant()>;

    static constexpr int schemaVersion = portfolioSchemaVersion;

    // An empty clock means the system clock.
    PortfolioDatabase(sqlite::Connection connection,
                      std::shared_ptr<PortfolioMigrationStrategy> migration, Clock clock = {},
                      MigrationBoundaryObserver migrationBoundaryObserver = {});
    PortfolioDatabase(const PortfolioDatabase&) = delete;
    PortfolioDatabase& operator=(const PortfolioDatabase&) = delete;

    sqlite::Connection& connection() { return connection_; }
    domain::Instant now() const;
    PortfolioMigrationStrategy& migration() { return *migration_; }

    // On first use: creates (user version 0) or upgrades (any other version but the current)
    // through the strategy, then runs its before-open hook. Later calls do nothing. The
    // strategy commits the user version with each unit of its work, so after a failure the
    // next open resumes from the last version that was reached.
    std::expected<void, PersistenceError> ensureOpen();

    // Waits for the observer, when one is set, with the registry entry of `version`.
    std::expected<void, PersistenceError> notifyMigrationBoundary(int version,
                                                                  MigrationBoundaryPhase phase);

    void close() { connection_.close(); }

private:
    sqlite::Connection connection_;
    std::shared_ptr<PortfolioMigrationStrategy> migration_;
    Clock clock_;
    MigrationBoundaryObserver migrationBoundaryObserver_;
    bool opened_ = false;
};

}  // namespace corvel::data
