#include "corvel_data/replica/canonical_workspace_family_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

namespace corvel::workflows {

namespace {

// Every record of the workspace with the changes that create it from nothing: the portfolio, the
// settings and each scope value travel in units, the rest as one change each.
struct WorkspaceRecordChanges {
    sync::CanonicalList changes;
    sync::CanonicalMap content;
};

ReplicaResultV1<QList<WorkspaceRecordChanges>> workspaceRecordChanges(
    const data::SharedWorkspaceV1& workspace) {
    QList<WorkspaceRecordChanges> records;
    auto portfolio = workspace.portfolio().changesSince(std::nullopt);
    if (!portfolio) {
        return std::unexpected(portfolio.error());
    }
    records.append({*portfolio, workspace.portfolio().content()});
    auto settings = workspace.settings().changesSince(std::nullopt);
    if (!settings) {
        return std::unexpected(settings.error());
    }
    records.append({*settings, workspace.settings().content()});
    for (const auto& scope : workspace.scopes().values()) {
        auto changes = scope.changesSince(std::nullopt);
        if (!changes) {
            return std::unexpected(changes.error());
        }
        records.append({*changes, scope.content()});
    }
    for (const auto& use : workspace.propertyUse()) {
        records.append({{use.change()}, use.content()});
    }
    for (const auto& platform : workspace.platforms()) {
        records.append({{platform.change()}, platform.content()});
    }
    for (const auto& revision : workspace.buildings().revisions()) {
        records.append({{revision.change()}, revision.content()});
    }
    return records;
}

ReplicaResultV1<data::SharedWorkspaceV1> workspaceDecode(const domain::DomainId& portfolio,
                                                         const sync::CanonicalList& changes) {
    auto root = data::SharedPortfolioV1::apply(
        std::nullopt, replicaTableChangesV1(changes, QStringLiteral("portfolios")));
    if (!root) {
        return std::unexpected(root.error());
    }
    if (auto same = replicaSamePortfolioV1(root->id(), portfolio); !same) {
        return std::unexpected(same.error());
    }
    auto settings = data::SharedSettingsV1::apply(
        std::nullopt, replicaTableChangesV1(changes, QStringLiteral("portfolio_settings")));
    if (!settings) {
        return std::unexpected(settings.error());
    }
    sync::CanonicalList scopeChanges;
    for (const char* table :
         {"properties", "property_groups", "property_group_memberships",
          "property_lifecycle_extensions", "property_group_lifecycle_extensions",
          "membership_order_extensions"}) {
        scopeChanges.append(replicaTableChangesV1(changes, QString::fromLatin1(table)));
    }
    auto groups = replicaRecordGroupsV1(scopeChanges);
    if (!groups) {
        return std::unexpected(groups.error());
    }
    QList<data::SharedScopeValueV1> scopeValues;
    for (const auto& group : *groups) {
        auto value = data::SharedScopeValueV1::apply(std::nullopt, group);
        if (!value) {
            return std::unexpected(value.error());
        }
        scopeValues.append(std::move(*value));
    }
    auto scopes = data::SharedScopeSnapshotV1::create(portfolio, std::move(scopeValues));
    if (!scopes) {
        return std::unexpected(scopes.error());
    }
    sync::CanonicalList useChanges =
        replicaTableChangesV1(changes, QStringLiteral("property_use_profiles"));
    useChanges.append(replicaTableChangesV1(changes, QStringLiteral("weekend_configurations")));
    auto use = replicaDecodeEachV1<data::SharedPropertyUseV1>(
        useChanges, &data::SharedPropertyUseV1::decodeChange);
    if (!use) {
        return std::unexpected(use.error());
    }
    auto platforms = replicaDecodeEachV1<data::SharedListingPlatformV1>(
        replicaTableChangesV1(changes, QStringLiteral("property_listing_platforms")),
        &data::SharedListingPlatformV1::decodeChange);
    if (!platforms) {
        return std::unexpected(platforms.error());
    }
    auto revisions = replicaDecodeEachV1<data::SharedBuildingRevisionV1>(
        replicaTableChangesV1(changes, QStringLiteral("shared_building_versions")),
        &data::SharedBuildingRevisionV1::decodeChange);
    if (!revisions) {
        return std::unexpected(revisions.error());
    }
    auto buildings = data::SharedBuildingHistoryV1::create(portfolio, std::move(*revisions));
    if (!buildings) {
        return std::unexpected(buildings.error());
    }
    return data::SharedWorkspaceV1::create(std::move(*root), std::move(*settings),
                                           std::move(*scopes), std::move(*use),
                                           std::move(*platforms), std::move(*buildings));
}

}  // namespace

ReplicaFamilyV1 workspaceReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("workspace");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::CanonicalWorkspaceFamilyV1::capture(gateway, portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        auto records = workspaceRecordChanges(value.as<data::SharedWorkspaceV1>());
        if (!records) {
            return std::unexpected(records.error());
        }
        sync::CanonicalList all;
        for (const auto& record : *records) {
            all.append(record.changes);
        }
        return all;
    };
    family.referenceRecords =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<QList<ReplicaReferenceRecordV1>> {
        auto records = workspaceRecordChanges(value.as<data::SharedWorkspaceV1>());
        if (!records) {
            return std::unexpected(records.error());
        }
        QList<ReplicaReferenceRecordV1> references;
        for (const auto& record : *records) {
            auto reference =
                replicaReferenceRecordV1(*record.changes.front().toObject(), record.content);
            if (!reference) {
                return std::unexpected(reference.error());
            }
            references.append(std::move(*reference));
        }
        return references;
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto workspace = workspaceDecode(portfolio, changes);
        if (!workspace) {
            return std::unexpected(workspace.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*workspace));
    };
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        return current.as<data::SharedWorkspaceV1>().changesSince(
            previous.as<data::SharedWorkspaceV1>());
    };
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId& portfolio,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1& removals,
                            const std::function<void()>& dependents) {
        data::CanonicalWorkspaceFamilyV1::materialize(
            gateway, transaction, portfolio, value.as<data::SharedWorkspaceV1>(), dependents,
            removals.empty() ? QList<data::GroupScopeRemovalV1>{}
                             : removals.as<QList<data::GroupScopeRemovalV1>>());
    };
    return family;
}

}  // namespace corvel::workflows
