#pragma once

#include "corvel_data/replica/shared_building_history_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads a portfolio's shared-building versions and appends the versions a replica adds. Holds
// no state.
class SharedBuildingWriterV1 {
public:
    // The stored history of the portfolio; a stored row the revision decoder refuses is
    // "invalid_shared_building_revision", and the history's own failures pass unchanged.
    static std::expected<SharedBuildingHistoryV1, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Inserts, inside the open transaction, the revisions of `history` that the database lacks,
    // after checking all of them: the group is this portfolio's ("invalid_building_group"), every
    // mapped listing is this portfolio's and has the building's currency
    // ("invalid_building_property"), every listing of an enabled layout has a membership row in
    // the group, open or closed ("invalid_building_membership"), and no stored version uses the
    // operation id ("building_operation_identity_collision"). Every stored version must be in
    // `history` unchanged ("building_revision_requires_rebase"). Throws sync::SyncFailure, also
    // "transaction_ended", "wrong_projection_owner" and "wrong_building_portfolio"; nothing is
    // inserted on any check's failure.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const domain::DomainId& portfolioId,
                            const SharedBuildingHistoryV1& history);
};

}  // namespace corvel::data
