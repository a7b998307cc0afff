#pragma once

#include "corvel_data/persistence/persistence_error.h"

#include <QString>

#include <expected>

namespace corvel::data {

class PortfolioDatabase;

// How a workspace file reaches the current schema. The database object calls it on its first
// use: onCreate for a file whose user version is 0, onUpgrade(stored, current) for any other
// version that is not current (including a newer one, which the strategy must refuse with
// UnsupportedPortfolioSchema before it runs anything), then beforeOpen on every open. The
// strategy owns the user version: onCreate and every upgrade step write it inside the
// transaction that does their work, so the stored version always names the schema the file
// really holds and an interrupted upgrade continues from there.
class PortfolioMigrationStrategy {
public:
    virtual ~PortfolioMigrationStrategy() = default;

    virtual std::expected<void, PersistenceError> onCreate(PortfolioDatabase& database) = 0;
    virtual std::expected<void, PersistenceError> onUpgrade(PortfolioDatabase& database, int from,
                                                            int to) = 0;
    virtual std::expected<void, PersistenceError> beforeOpen(PortfolioDatabase& database) = 0;

    // The exact stored text of the recurring confirmation trigger that the service-period step
    // creates; object verification compares the file's trigger with it.
    virtual QString recurringConfirmationTriggerSql() const = 0;
};

}  // namespace corvel::data
