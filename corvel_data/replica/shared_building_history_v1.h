#pragma once

#include "corvel_data/replica/shared_building_revision_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {

// Every stored shared-building version of one portfolio, validated as one append-only chain per
// group: versions 1, 2, ... without gap, each repeating the earlier layouts and adding one, one
// building per group, operation ids used once, and no listing mapped by enabled layouts of two
// groups in overlapping periods. Sorted by group id text, then version. Immutable.
class SharedBuildingHistoryV1 {
public:
    // The history of the revisions, given in any order. Fails "invalid_building_history_identity"
    // (another portfolio's revision, an operation id used twice),
    // "building_revision_requires_rebase" (a gap or repeat in a group's versions, a version that
    // changes the building, the currency or an earlier layout),
    // "shared_building_identity_collision" (one building in two groups) or
    // "building_property_interval_conflict".
    static std::expected<SharedBuildingHistoryV1, sync::SyncFailure> create(
        domain::DomainId portfolioId, QList<SharedBuildingRevisionV1> revisions);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const QList<SharedBuildingRevisionV1>& revisions() const { return revisions_; }

    // The changes of the revisions that `previous` lacks, in this history's order. Every
    // revision of `previous` must be here unchanged ("building_revision_requires_rebase");
    // "wrong_building_portfolio" for another portfolio's history.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const SharedBuildingHistoryV1& previous) const;
    // contentDigest("shared_building_history", {"portfolio_id", "values": contents in order});
    // a history too large for one canonical value fails with the protocol's code.
    std::expected<QString, sync::SyncFailure> digest() const;

private:
    SharedBuildingHistoryV1(domain::DomainId portfolioId,
                            QList<SharedBuildingRevisionV1> revisions);

    domain::DomainId portfolioId_;
    QList<SharedBuildingRevisionV1> revisions_;
};

}  // namespace corvel::data
