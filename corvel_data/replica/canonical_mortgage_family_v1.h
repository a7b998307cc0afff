#pragma once

#include "corvel_data/replica/mortgage_payloads_v1.h"
#include "corvel_data/replica/shared_mortgages_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;

// Reads the mortgage family of one portfolio from the workspace database. Holds no state.
class CanonicalMortgageFamilyV1 {
public:
    // Every row of the six mortgage tables of the portfolio as its value, then the family built
    // from them. Stored texts pass unchanged, so a row whose instant, date or JSON text is not in
    // the value's exact form fails with that entity decoder's own code; a cross-record breach
    // fails with the family's code. Reads in the caller's transaction, if any; writes nothing.
    // A database failure is thrown as the database layer's error.
    static std::expected<SharedMortgagesV1, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
        const MortgageInputCheck& check);
};

}  // namespace corvel::data
