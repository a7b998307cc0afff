#pragma once

#include "corvel_data/replica/shared_building_history_v1.h"
#include "corvel_data/replica/shared_listing_platform_v1.h"
#include "corvel_data/replica/shared_portfolio_v1.h"
#include "corvel_data/replica/shared_property_use_v1.h"
#include "corvel_data/replica/shared_scope_snapshot_v1.h"
#include "corvel_data/replica/shared_settings_v1.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {

// One portfolio's configuration as devices share it: the portfolio, its settings, its scopes,
// the use profiles and weekend configurations of its listings, their booking platforms and its
// shared-building history, checked to form one consistent whole. Immutable.
class SharedWorkspaceV1 {
public:
    // Sorts the property-use values by entity key and the platforms by id, then checks that
    // every member is the portfolio's ("workspace_portfolio_mismatch"), that every property-use
    // value and platform names a listing of the scopes and every building revision a group of
    // them, with every mapped listing a listing of them and, in an enabled layout, a member of
    // the group at some time ("workspace_dependency_missing"), and that no two property-use
    // values or platforms share an identity ("duplicate_workspace_identity").
    static std::expected<SharedWorkspaceV1, sync::SyncFailure> create(
        SharedPortfolioV1 portfolio, SharedSettingsV1 settings, SharedScopeSnapshotV1 scopes,
        QList<SharedPropertyUseV1> propertyUse, QList<SharedListingPlatformV1> platforms,
        SharedBuildingHistoryV1 buildings);

    const SharedPortfolioV1& portfolio() const { return portfolio_; }
    const SharedSettingsV1& settings() const { return settings_; }
    const SharedScopeSnapshotV1& scopes() const { return scopes_; }
    const QList<SharedPropertyUseV1>& propertyUse() const { return propertyUse_; }
    const QList<SharedListingPlatformV1>& platforms() const { return platforms_; }
    const SharedBuildingHistoryV1& buildings() const { return buildings_; }

    // contentDigest("shared_workspace", {"portfolio", "settings", "scopes": the scopes' digest,
    // "property_use": changes, "platforms": contents, "buildings": the history's digest}); a
    // member too large for one canonical value fails with the protocol's code.
    std::expected<QString, sync::SyncFailure> digest() const;
    // The changes from `previous` (older) to this family: portfolio, settings, scopes, the
    // property-use values and platforms that are new or differ, then the buildings. Fails
    // "workspace_removal_requires_tombstone" (a property-use value or platform dropped),
    // "immutable_property_use" (one changed in more than its end or archive instant),
    // "listing_platform_identity_changed", or with a member's own code.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const SharedWorkspaceV1& previous) const;

private:
    SharedWorkspaceV1(SharedPortfolioV1 portfolio, SharedSettingsV1 settings,
                      SharedScopeSnapshotV1 scopes, QList<SharedPropertyUseV1> propertyUse,
                      QList<SharedListingPlatformV1> platforms, SharedBuildingHistoryV1 buildings);

    SharedPortfolioV1 portfolio_;
    SharedSettingsV1 settings_;
    SharedScopeSnapshotV1 scopes_;
    QList<SharedPropertyUseV1> propertyUse_;
    QList<SharedListingPlatformV1> platforms_;
    SharedBuildingHistoryV1 buildings_;
};

}  // namespace corvel::data
