#pragma once

#include "corvel_domain/contracts/persistence/configuration_history_result.h"

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class PortfolioDatabase;

// The owner's analysis configuration and its history in the workspace database. Holds only the
// database and the gateway's shared id generator (which makes the ids of new rows and of audit
// events); built once by the gateway and handed out as its `configurationHistory`.
//
// Never throws: every operation answers a ConfigurationHistoryResult, its whole body, input
// checks included, run by the guard (configuration_history::failureOf). A write that issues
// several statements runs them as one RepositoryWrite: a savepoint inside the caller's open
// transaction (the gateway's run, a journal commit), else an immediate transaction of its own;
// a rejection leaves nothing written, audit event included. Instants are always the change
// context's, written in canonical text, never read from a clock.
class SqlConfigurationHistoryRepository {
public:
    SqlConfigurationHistoryRepository(PortfolioDatabase& database,
                                      domain::DomainIdGenerator& idGenerator)
        : database_(&database), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = domain::ConfigurationHistoryResult<T>;

private:
    PortfolioDatabase* database_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
