#pragma once

#include "corvel_data/replica/shared_property_use_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads and writes the property use profiles and weekend configurations of one portfolio in the
// workspace database. Holds no state.
class SharedPropertyUseWriterV1 {
public:
    // Every profile and weekend configuration row of the portfolio as a value, sorted by entity
    // key (so every profile precedes every weekend configuration, each kind by id text). Stored
    // values are not re-rendered: a row that breaks a value rule (an instant not in canonical
    // form included) is the kind's decode failure, and no partial list is returned. A database
    // failure is thrown as the database layer's error.
    static std::expected<QList<SharedPropertyUseV1>, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Writes the portfolio's property-use values inside the open transaction. The history only
    // grows: a stored value may only have its open period closed and be archived, once each;
    // new values are inserted after every stored row has been updated, so a new period may start
    // where a stored one has just been closed. Nothing is deleted. Every check runs before the
    // first write. Throws sync::SyncFailure: "transaction_ended", "wrong_projection_owner",
    // "wrong_property_use_portfolio", "duplicate_property_use_record",
    // "property_use_interval_conflict", "incomplete_property_use_history",
    // "immutable_property_use", "property_use_history_requires_rebase",
    // "property_use_parent_requires_rebase", or what capture fails with; the schema's own
    // refusals pass through as database errors. The caller rolls back on any of them.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const domain::DomainId& portfolioId,
                            const QList<SharedPropertyUseV1>& values);
};

}  // namespace corvel::data
