#pragma once

#include "corvel_domain/contracts/persistence/persistence_failure.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <expected>

namespace corvel::data {

class PortfolioDatabase;

// One record a start-up repair created or changed, so that a caller can report and journal it.
struct StartupRepairChange {
    // "stay", "income" or "import_record_link".
    QString recordKind;
    domain::DomainId portfolioId;
    domain::DomainId recordId;

    friend bool operator==(const StartupRepairChange&, const StartupRepairChange&) = default;
};

// What one repair did: how many rows or records it repaired, how many candidates it left
// because they could not be read or their repair was refused (each rolled back alone), and
// every record it wrote.
struct StartupRepairOutcome {
    std::int64_t repaired = 0;
    std::int64_t skipped = 0;
    QList<StartupRepairChange> changes;
};

// The two repairs of the import records that run on every open, after the bootstrap. The
// gateway calls them inside its open transaction; each candidate is repaired in a savepoint of
// its own, so a repair also runs inside any caller's transaction. Only a failure of the
// database itself (busy, full, corrupt, I/O) fails a repair.
class PortfolioStartupRepairs {
public:
    virtual ~PortfolioStartupRepairs() = default;

    virtual std::expected<StartupRepairOutcome, domain::PersistenceFailure>
    repairLegacyReservationImportReview(PortfolioDatabase& database,
                                        domain::DomainIdGenerator& idGenerator,
                                        const domain::Instant& now) = 0;
    virtual std::expected<StartupRepairOutcome, domain::PersistenceFailure>
    repairImportedEarningsStays(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator,
                                const domain::Instant& now) = 0;
};

}  // namespace corvel::data
