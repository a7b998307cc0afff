#pragma once

#include "corvel_data/persistence/persistence_error.h"

#include <QStringView>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Probes the objects the later migrations must have left behind (tables of every entry,
// columns, triggers, indexes, backfilled rows) and ends with a whole-database foreign-key
// check; the first failure returns its "MIG-VERIFY-..." or "migration_foreign_key_check" code.
// Reads only. `recurringConfirmationTriggerSql` is the exact text the service-period step
// creates for recurring_occurrences_validate_confirmation.
std::expected<void, PersistenceError> verifyPortfolioMigrationObjects(
    sqlite::Connection& connection, QStringView recurringConfirmationTriggerSql);

}  // namespace corvel::data
