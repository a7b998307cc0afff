#include "corvel_data/replica/canonical_workspace_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/shared_building_writer_v1.h"
#include "corvel_data/replica/shared_listing_platform_writer_v1.h"
#include "corvel_data/replica/shared_property_use_writer_v1.h"
#include "corvel_data/replica/shared_scope_writer_v1.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

namespace corvel::data {

namespace {

using sync::SyncFailure;

template <class T>
T workspaceMember(std::expected<T, SyncFailure> result) {
    if (!result) {
        throw std::move(result).error();
    }
    return std::move(*result);
}

}  // namespace

std::expected<SharedWorkspaceV1, SyncFailure> CanonicalWorkspaceFamilyV1::capture(
    PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId) {
    const QList<SqlRow> rows =
        selectRows(gateway.database().connection(),
                   "SELECT id,display_name,is_active,created_at,updated_at,archived_at FROM "
                   "portfolios WHERE id=?",
                   {portfolioId.text()});
    const auto settings = gateway.portfolios().settings(portfolioId);
    if (rows.size() != 1 || !settings.isSuccess()) {
        return std::unexpected(SyncFailure{QStringLiteral("workspace_root_missing")});
    }
    const SqlRow& row = rows.front();
    try {
        auto portfolio = workspaceMember(SharedPortfolioV1::capture(PortfolioRow{
            .id = row.text(u"id"),
            .displayName = row.text(u"display_name"),
            .isActive = row.value(u"is_active").toLongLong() != 0,
            .createdAt = row.text(u"created_at"),
            .updatedAt = row.text(u"updated_at"),
            .archivedAt =
                row.isNull(u"archived_at") ? std::nullopt : std::optional(row.text(u"archived_at")),
        }));
        auto shared = workspaceMember(SharedSettingsV1::capture(settings.value()));
        auto scopes = SharedScopeSnapshotV1::capture(gateway, portfolioId);
        auto propertyUse =
            workspaceMember(SharedPropertyUseWriterV1::capture(gateway, portfolioId));
        auto platforms =
            workspaceMember(SharedListingPlatformWriterV1::capture(gateway, portfolioId));
        auto buildings = workspaceMember(SharedBuildingWriterV1::capture(gateway, portfolioId));
        return SharedWorkspaceV1::create(std::move(portfolio), std::move(shared), std::move(scopes),
                                         std::move(propertyUse), std::move(platforms),
                                         std::move(buildings));
    } catch (const SyncFailure& failure) {
        return std::unexpected(failure);
    }
}

void CanonicalWorkspaceFamilyV1::materialize(PortfolioPersistenceGateway& gateway,
                                             SyncTransaction& transaction,
                                             const domain::DomainId& portfolioId,
                                             const SharedWorkspaceV1& workspace,
                                             const std::function<void()>& dependents,
                                             const QList<GroupScopeRemovalV1>& removals) {
    transaction.requireDatabase(gateway.database());
    requireSync(workspace.portfolio().id() == portfolioId, "workspace_portfolio_mismatch");
    workspace.portfolio().materialize(gateway, transaction, portfolioId);
    // The families that refer to listings and groups are written while every listing and group
    // of the replica exists and is unarchived: archive stamps come only after them.
    const auto dependentWriters = [&] {
        SharedPropertyUseWriterV1::materialize(gateway, transaction, portfolioId,
                                               workspace.propertyUse());
        SharedListingPlatformWriterV1::materialize(gateway, transaction, portfolioId,
                                                   workspace.platforms());
        SharedBuildingWriterV1::materialize(gateway, transaction, portfolioId,
                                            workspace.buildings());
        if (dependents) {
            dependents();
        }
    };
    SharedScopeWriterV1().materialize(gateway, transaction, portfolioId, workspace.scopes(),
                                      dependentWriters, removals);
    workspace.settings().materialize(gateway, transaction);
    const auto written = capture(gateway, portfolioId);
    if (!written) {
        throw written.error();
    }
    requireSync(workspaceMember(written->digest()) == workspaceMember(workspace.digest()),
                "workspace_materialization_mismatch");
}

}  // namespace corvel::data
