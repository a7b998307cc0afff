#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_migration_strategy.h"
#include "corvel_data/persistence/persistence_error.h"

#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The migration strategy of the workspace schema: a new file is created directly at schema 61,
// an older one climbs the ladder one registry step at a time, and every open ends with the
// before-open hook. Creation is one transaction, and so is every step, together with its history
// row, its metadata update and the user version: a file is only ever at a version it fully
// reached, so a failed or killed upgrade, even one run in place, resumes at the next open.
class PortfolioSchemaMigration final : public PortfolioMigrationStrategy {
public:
    // Creation, in one transaction: every declared table and index, then the step routines in
    // their fixed order (which add the other tables, indexes and all triggers), then the metadata
    // row, the whole history (one clock reading) and user version 61. The schema objects the
    // first creation of a process makes of an empty database are kept; later creations replay
    // them in order instead of running the routines again.
    std::expected<void, PersistenceError> onCreate(PortfolioDatabase& database) override;
    // The ladder from `from` to `to`: a newer file is refused before anything runs; each step is
    // announced to the boundary observer before and after its transaction. The steps that
    // rebuild referenced tables say so in their descriptors; they run with foreign keys off and
    // commit only after a clean foreign-key check.
    std::expected<void, PersistenceError> onUpgrade(PortfolioDatabase& database, int from,
                                                    int to) override;
    // "PRAGMA foreign_keys = ON", then "PRAGMA busy_timeout = 5000".
    std::expected<void, PersistenceError> beforeOpen(PortfolioDatabase& database) override;
    QString recurringConfirmationTriggerSql() const override;

    // One step of the ladder in its own transaction with its history row, its metadata update
    // and the user version. The step's operations find the database at version - 1.
    static std::expected<void, PersistenceError> runUpgradeStep(PortfolioDatabase& database,
                                                                int version);
};

// The schema of the oldest files (version 1), in one transaction: the five core tables with the
// six-column settings table, their indexes and append-only triggers, the metadata row and the
// first history row, and user version 1. The start of every upgraded file, and of the fixtures of
// the ladder.
std::expected<void, PersistenceError> createPortfolioSchemaVersionOne(
    sqlite::Connection& connection, const QString& now);

// A database at `version` (1..61) made the way the files of older builds were: version 1, then
// the ladder up to `version` (which leaves the user version at `version`). On an empty
// connection only.
std::expected<void, PersistenceError> buildPortfolioSchemaAtVersion(
    sqlite::Connection& connection, int version, PortfolioDatabase::Clock clock = {});

}  // namespace corvel::data
