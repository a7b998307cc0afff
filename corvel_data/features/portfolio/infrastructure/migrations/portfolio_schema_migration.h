#pragma once

#include "corvel_data/features/portfolio/infrastructure/database/portfolio_database.h"
#include "corvel_data/features/portfolio/infrastructure/database/portfolio_migration_strategy.h"
#include "corvel_data/features/portfolio/infrastructure/persistence/persistence_error.h"

#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The migration strategy of the workspace schema: a new file is created directly at schema 61,
// an older one climbs the ladder one registry step at a time, and every open ends with the
// before-open hook. The ladder must only ever run on the file migration runner's staged copy:
// steps 2 to 35 run without a transaction, so an interrupted in-place upgrade could not be run
// again.
class PortfolioSchemaMigration final : public PortfolioMigrationStrategy {
public:
    // Creation: every declared table and index, then the step routines in their fixed order
    // (which add the other tables, indexes and all triggers), then the metadata row and the
    // whole history, all with one clock reading.
    std::expected<void, PersistenceError> onCreate(PortfolioDatabase& database) override;
    // The ladder from `from` to `to`: a newer file is refused before anything runs; each step is
    // announced to the boundary observer before and after it; steps 36 and later run in one
    // transaction each; steps 55 and 61 run with foreign keys off.
    std::expected<void, PersistenceError> onUpgrade(PortfolioDatabase& database, int from,
                                                    int to) override;
    // "PRAGMA foreign_keys = ON", then "PRAGMA busy_timeout = 5000".
    std::expected<void, PersistenceError> beforeOpen(PortfolioDatabase& database) override;
    QString recurringConfirmationTriggerSql() const override;

    // One step of the ladder with its history row and metadata update (and, from 36 on, its
    // own transaction). The step's operations find the database at version - 1.
    static std::expected<void, PersistenceError> runUpgradeStep(PortfolioDatabase& database,
                                                                int version);
};

// The schema of the oldest files (version 1): the five core tables with the six-column settings
// table, their indexes and append-only triggers, the metadata row and the first history row, and
// user version 1. The start of every upgraded file, and of the fixtures of the ladder.
std::expected<void, PersistenceError> createPortfolioSchemaVersionOne(
    sqlite::Connection& connection, const QString& now);

// A database at `version` (1..61) made the way the files of older builds were: version 1, then
// the ladder up to `version`, and the user version set. On an empty connection only.
std::expected<void, PersistenceError> buildPortfolioSchemaAtVersion(
    sqlite::Connection& connection, int version, PortfolioDatabase::Clock clock = {});

}  // namespace corvel::data
