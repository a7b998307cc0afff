#include "corvel_data/replica/shared_workspace_v1.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::data {

namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::SyncFailure;

std::unexpected<SyncFailure> workspaceFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

// The pair text "<group id>:<listing id>" of a membership.
QString workspacePair(const domain::DomainId& group, const domain::DomainId& listing) {
    return group.text() + u':' + listing.text();
}

}  // namespace

SharedWorkspaceV1::SharedWorkspaceV1(SharedPortfolioV1 portfolio, SharedSettingsV1 settings,
                                     SharedScopeSnapshotV1 scopes,
                                     QList<SharedPropertyUseV1> propertyUse,
                                     QList<SharedListingPlatformV1> platforms,
                                     SharedBuildingHistoryV1 buildings)
    : portfolio_(std::move(portfolio)),
      settings_(std::move(settings)),
      scopes_(std::move(scopes)),
      propertyUse_(std::move(propertyUse)),
      platforms_(std::move(platforms)),
      buildings_(std::move(buildings)) {}

std::expected<SharedWorkspaceV1, SyncFailure> SharedWorkspaceV1::create(
    SharedPortfolioV1 portfolio, SharedSettingsV1 settings, SharedScopeSnapshotV1 scopes,
    QList<SharedPropertyUseV1> propertyUse, QList<SharedListingPlatformV1> platforms,
    SharedBuildingHistoryV1 buildings) {
    std::stable_sort(propertyUse.begin(), propertyUse.end(),
                     [](const SharedPropertyUseV1& a, const SharedPropertyUseV1& b) {
                         return a.entityKey() < b.entityKey();
                     });
    std::stable_sort(platforms.begin(), platforms.end(),
                     [](const SharedListingPlatformV1& a, const SharedListingPlatformV1& b) {
                         return a.id().text() < b.id().text();
                     });

    const domain::DomainId& id = portfolio.id();
    if (settings.settings().portfolioId != id || scopes.portfolioId() != id ||
        buildings.portfolioId() != id ||
        std::any_of(
            propertyUse.cbegin(), propertyUse.cend(),
            [&id](const SharedPropertyUseV1& value) { return value.portfolioId() != id; }) ||
        std::any_of(
            platforms.cbegin(), platforms.cend(),
            [&id](const SharedListingPlatformV1& value) { return value.portfolioId() != id; })) {
        return workspaceFailure("workspace_portfolio_mismatch");
    }

    QSet<QString> listings;
    QSet<QString> groups;
    QSet<QString> memberships;
    for (const SharedScopeValueV1& value : scopes.values()) {
        if (value.kind() == SharedScopeKind::propertyRoot) {
            listings.insert(value.keyId().text());
        } else if (value.kind() == SharedScopeKind::groupRoot) {
            groups.insert(value.keyId().text());
        } else if (const auto* membership = value.as<domain::PropertyGroupMembershipRecord>()) {
            // Open or closed: a listing that was ever a member may be mapped.
            memberships.insert(
                workspacePair(membership->property_group_id, membership->property_id));
        }
    }
    const auto missing = workspaceFailure("workspace_dependency_missing");
    for (const SharedPropertyUseV1& value : propertyUse) {
        if (!listings.contains(value.propertyId().text())) {
            return missing;
        }
    }
    for (const SharedListingPlatformV1& platform : platforms) {
        if (!listings.contains(platform.propertyId().text())) {
            return missing;
        }
    }
    for (const SharedBuildingRevisionV1& revision : buildings.revisions()) {
        const domain::SharedBuildingConfiguration& configuration = revision.configuration();
        if (!groups.contains(configuration.groupId().text())) {
            return missing;
        }
        for (const domain::BuildingLayout& layout : configuration.layouts()) {
            for (const domain::BuildingPropertyMapping& mapping : layout.mappings()) {
                if (!listings.contains(mapping.propertyId().text()) ||
                    (layout.enabled() && !memberships.contains(workspacePair(
                                             configuration.groupId(), mapping.propertyId())))) {
                    return missing;
                }
            }
        }
    }

    for (qsizetype i = 1; i < propertyUse.size(); ++i) {
        if (propertyUse[i].entityKey() == propertyUse[i - 1].entityKey()) {
            return workspaceFailure("duplicate_workspace_identity");
        }
    }
    for (qsizetype i = 1; i < platforms.size(); ++i) {
        if (platforms[i].id() == platforms[i - 1].id()) {
            return workspaceFailure("duplicate_workspace_identity");
        }
    }
    return SharedWorkspaceV1(std::move(portfolio), std::move(settings), std::move(scopes),
                             std::move(propertyUse), std::move(platforms), std::move(buildings));
}

std::expected<QString, SyncFailure> SharedWorkspaceV1::digest() const {
    try {
        CanonicalList uses;
        for (const SharedPropertyUseV1& value : propertyUse_) {
            uses.append(value.change());
        }
        CanonicalList platforms;
        for (const SharedListingPlatformV1& platform : platforms_) {
            platforms.append(platform.content());
        }
        auto buildings = buildings_.digest();
        if (!buildings) {
            return std::unexpected(std::move(buildings).error());
        }
        auto digest =
            sync::contentDigest(u"shared_workspace", CanonicalMap{
                                                         {"portfolio", portfolio_.content()},
                                                         {"settings", settings_.content()},
                                                         {"scopes", scopes_.digest()},
                                                         {"property_use", uses},
                                                         {"platforms", platforms},
                                                         {"buildings", *buildings},
                                                     });
        if (!digest) {
            return std::unexpected(SyncFailure{std::move(digest).error().code});
        }
        return std::move(*digest);
    } catch (const sync::ProtocolFormatError& error) {
        return std::unexpected(SyncFailure{error.code});
    }
}

std::expected<CanonicalList, SyncFailure> SharedWorkspaceV1::changesSince(
    const SharedWorkspaceV1& previous) const {
    QHash<QString, const SharedPropertyUseV1*> uses;
    for (const SharedPropertyUseV1& value : propertyUse_) {
        uses.insert(value.entityKey(), &value);
    }
    QHash<QString, const SharedListingPlatformV1*> platforms;
    for (const SharedListingPlatformV1& platform : platforms_) {
        platforms.insert(platform.id().text(), &platform);
    }
    QHash<QString, QString> previousUseDigests;
    QHash<QString, QString> previousPlatformDigests;
    for (const SharedPropertyUseV1& value : previous.propertyUse_) {
        if (!uses.contains(value.entityKey())) {
            return workspaceFailure("workspace_removal_requires_tombstone");
        }
    }
    for (const SharedListingPlatformV1& platform : previous.platforms_) {
        if (!platforms.contains(platform.id().text())) {
            return workspaceFailure("workspace_removal_requires_tombstone");
        }
    }
    // A use profile or weekend configuration may only be ended or archived.
    for (const SharedPropertyUseV1& value : previous.propertyUse_) {
        if (uses.value(value.entityKey())->identityDigest() != value.identityDigest()) {
            return workspaceFailure("immutable_property_use");
        }
        previousUseDigests.insert(value.entityKey(), value.digest());
    }
    for (const SharedListingPlatformV1& platform : previous.platforms_) {
        if (platforms.value(platform.id().text())->identityDigest() != platform.identityDigest()) {
            return workspaceFailure("listing_platform_identity_changed");
        }
        previousPlatformDigests.insert(platform.id().text(), platform.digest());
    }

    CanonicalList changes;
    const auto append = [&changes](std::expected<CanonicalList, SyncFailure> part) {
        if (!part) {
            return std::optional(std::move(part).error());
        }
        changes.append(*part);
        return std::optional<SyncFailure>();
    };
    if (auto failed = append(portfolio_.changesSince(previous.portfolio_))) {
        return std::unexpected(std::move(*failed));
    }
    if (auto failed = append(settings_.changesSince(previous.settings_))) {
        return std::unexpected(std::move(*failed));
    }
    if (auto failed = append(scopes_.changesSince(previous.scopes_))) {
        return std::unexpected(std::move(*failed));
    }
    for (const SharedPropertyUseV1& value : propertyUse_) {
        const auto earlier = previousUseDigests.constFind(value.entityKey());
        if (earlier == previousUseDigests.cend() || *earlier != value.digest()) {
            changes.append(value.change());
        }
    }
    for (const SharedListingPlatformV1& platform : platforms_) {
        const auto earlier = previousPlatformDigests.constFind(platform.id().text());
        if (earlier == previousPlatformDigests.cend() || *earlier != platform.digest()) {
            changes.append(platform.change());
        }
    }
    if (auto failed = append(buildings_.changesSince(previous.buildings_))) {
        return std::unexpected(std::move(*failed));
    }
    return changes;
}

}  // namespace corvel::data
