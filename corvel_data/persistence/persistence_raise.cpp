#include "corvel_data/persistence/persistence_raise.h"

#include "corvel_data/persistence/corrupt_portfolio_metadata.h"
#include "corvel_data/persistence/persistence_error.h"

namespace corvel::data::persistence_raise {

void raise(sqlite::SqliteError error) {
    throw PersistenceException(PersistenceError(std::move(error)));
}

void raiseCorrupt(const char* reason) {
    throw PersistenceException(CorruptPortfolioMetadata(QString::fromLatin1(reason)));
}

void raiseInternal(const char* detail) {
    throw PersistenceException(InternalPersistenceError(QString::fromLatin1(detail)));
}

}  // namespace corvel::data::persistence_raise
