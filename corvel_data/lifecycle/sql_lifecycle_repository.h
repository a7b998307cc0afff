#pragma once

#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"
#include "corvel_domain/contracts/lifecycle/lifecycle_repository.h"
#include "corvel_domain/core/instant.h"

#include <functional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Archives, restores, deletes, remaps and reassigns the named records of a portfolio (listings,
// groups, expense categories, dashboards, date tags, local metric targets, document mappings),
// always in two steps. The preview finds every row that refers to the record by scanning the
// live schema: any column named "..._id", or "..._json" holding the id at any depth of valid
// JSON, takes part without a list in code. It seals the record, its references, its namespace
// and the blocking codes in a fingerprint; the commit recomputes the preview in its own
// transaction and refuses when anything it rested on changed. Each call is one RepositoryWrite
// (a savepoint inside the caller's transaction). Never throws.
class SqlLifecycleRepository final : public domain::LifecycleRepository {
public:
    using Clock = std::function<domain::Instant()>;

    // `clock` stamps the "lifecyclePreviewed" audit row; the commit uses the command's instant.
    SqlLifecycleRepository(sqlite::Connection& connection, domain::DomainIdGenerator& idGenerator,
                           Clock clock = &domain::Instant::now)
        : connection_(&connection), idGenerator_(&idGenerator), clock_(std::move(clock)) {}

    domain::LifecycleResult<domain::LifecycleImpactPreview> preview(
        const domain::LifecyclePreviewCommand& command) override;
    domain::LifecycleResult<domain::LifecycleCommitRecord> commit(
        const domain::LifecycleCommitCommand& command) override;

private:
    sqlite::Connection* connection_;
    domain::DomainIdGenerator* idGenerator_;
    Clock clock_;
};

}  // namespace corvel::data
