#pragma once

#include "corvel_data/replica/mortgage_payloads_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/mortgage/mortgage_records.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {

class PortfolioDatabase;

// A refused mortgage operation: its snake_case reason, and whether trying again may succeed.
struct MortgageRejected {
    QString code;
    bool retry = false;
};

template <class T>
using MortgageResult = std::expected<T, MortgageRejected>;

// The owner's mortgage records as the workspace database keeps them. Every record read is checked
// against its current revision before it is answered, and answers whether its source documents
// are still usable. Holds no state besides its two references.
class SqlMortgageRepository {
public:
    // `check` is the engine's rental-use and building-allocation check of a record input.
    SqlMortgageRepository(PortfolioDatabase& database, MortgageInputCheck check)
        : database_(&database), check_(std::move(check)) {}

    // The portfolio's records by statement date, then id: only active ones unless
    // `includeInactive`. Refusals: "mortgage_revision_missing" (no row of the current revision),
    // "mortgage_revision_projection_invalid" (a column differs from the revision's input),
    // "mortgage_payment_details_invalid", each with retry false; any other failure (the input
    // check, a stored value that does not parse, the database) is
    // "mortgage_persistence_unavailable" with retry true. One bad record fails the whole list.
    // Runs in a savepoint, inside the caller's transaction when one is open, and writes nothing.
    MortgageResult<QList<domain::MortgageRecord>> records(const domain::DomainId& portfolioId,
                                                          bool includeInactive = false) const;

private:
    PortfolioDatabase* database_;
    MortgageInputCheck check_;
};

}  // namespace corvel::data
