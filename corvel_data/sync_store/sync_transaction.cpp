#include "corvel_data/sync_store/sync_transaction.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/store_failure.h"

namespace corvel::data {

SyncTransaction::SyncTransaction(PortfolioDatabase& database) : database_(database) {}

sqlite::Connection& SyncTransaction::connection() {
    return database_.connection();
}

void SyncTransaction::requireOpen() const {
    requireSync(isActive(), "transaction_ended");
}

void SyncTransaction::requireDatabase(const PortfolioDatabase& database) const {
    requireOpen();
    requireSync(&database == &database_, "wrong_projection_owner");
}

}  // namespace corvel::data
