#pragma once

#include "corvel_data/replica/shared_listing_platform_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads and writes the listing platform values of one portfolio in the workspace database.
// Holds no state.
class SharedListingPlatformWriterV1 {
public:
    // Every platform row of the portfolio as a value, sorted by id text. A stored row that breaks
    // a value rule is "invalid_listing_platform" (no partial list); a database failure is thrown
    // as the database layer's error.
    static std::expected<QList<SharedListingPlatformV1>, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Writes the target list of the portfolio's platforms inside the open transaction. Nothing is
    // ever deleted: every stored platform must stay in the target with its identity, and each
    // changed one must carry the stored version plus one. Keys and comparison labels stay unique
    // among the current platforms of each listing at every single write, so the changed platforms
    // are written in an order that frees a slot before it is taken. Every check runs before the
    // first write. Throws sync::SyncFailure: "transaction_ended", "wrong_projection_owner",
    // "wrong_listing_platform_portfolio", "duplicate_listing_platform_identity",
    // "conflicting_current_listing_platforms", "incomplete_listing_platform_history",
    // "listing_platform_identity_changed", "listing_platform_version_requires_rebase",
    // "invalid_listing_platform_parent", "listing_platform_identity_collision",
    // "listing_platform_uniqueness_requires_rebase", or what capture fails with; the schema's
    // own refusals pass through as database errors. The caller rolls back on any of them.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const domain::DomainId& portfolioId,
                            const QList<SharedListingPlatformV1>& platforms);
};

}  // namespace corvel::data
