#pragma once

#include "corvel_data/database/portfolio_startup_repairs.h"

namespace corvel::data {

// The repairs of earlier import data that every open of a workspace runs: the legacy
// reservation review repair confirms records of the 1.1.0 reservations export still pending
// exactly as imported, and the earnings stay repair restores the missing stay of a committed
// earnings row whose incomes have none. Holds nothing; every call works on the database given.
//
// Each candidate is repaired in a savepoint of its own: a candidate whose stored values cannot
// be read, or whose repair the income repository or a guard trigger refuses, is rolled back
// alone, counted as skipped and tried again at the next open. Only a failure of the database
// itself (busy, full, corrupt, I/O) ends a repair with that failure.
class ImportStartupRepairs final : public PortfolioStartupRepairs {
public:
    std::expected<StartupRepairOutcome, domain::PersistenceFailure>
    repairLegacyReservationImportReview(PortfolioDatabase& database,
                                        domain::DomainIdGenerator& idGenerator,
                                        const domain::Instant& now) override;
    std::expected<StartupRepairOutcome, domain::PersistenceFailure> repairImportedEarningsStays(
        PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator,
        const domain::Instant& now) override;
};

}  // namespace corvel::data
