#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/core/instant.h"

#include <cstdint>
#include <expected>

namespace corvel::data {

class PortfolioDatabase;

// The two repairs of the import records that run on every open, after the bootstrap. The
// gateway calls them inside its open transaction; a repair must not open a transaction of its
// own. Each returns the number of rows it repaired.
class PortfolioStartupRepairs {
public:
    virtual ~PortfolioStartupRepairs() = default;

    virtual std::expected<std::int64_t, PersistenceError> repairLegacyReservationImportReview(
        PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator,
        const domain::Instant& now) = 0;
    virtual std::expected<std::int64_t, PersistenceError> repairImportedEarningsStays(
        PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator,
        const domain::Instant& now) = 0;
};

}  // namespace corvel::data
