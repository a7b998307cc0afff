#pragma once

#include "corvel_data/replica/group_scope_removal_v1.h"
#include "corvel_data/replica/shared_workspace_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>
#include <functional>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// Reads one portfolio's workspace family from the workspace database and writes one back.
// Holds no state.
class CanonicalWorkspaceFamilyV1 {
public:
    // The family stored for the portfolio: its portfolio row and settings ("workspace_root_missing"
    // when either cannot be read), scopes, property-use values, platforms and building history,
    // built with the family's checks. Members' failures pass unchanged; the scope capture's
    // format errors and database errors are thrown.
    static std::expected<SharedWorkspaceV1, sync::SyncFailure> capture(
        PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId);

    // Writes the family inside the caller's open transaction: the portfolio row, then the scopes,
    // with property use, platforms, buildings and then `dependents` written while every listing
    // and group of the family exists unarchived, then the settings; a fresh capture must then
    // have the family's digest ("workspace_materialization_mismatch"). `removals` are the group
    // removals the scope writer may carry out. Throws sync::SyncFailure: "transaction_ended",
    // "wrong_projection_owner", "workspace_portfolio_mismatch" (the family is another
    // portfolio's), or what a member writer, `dependents` or the capture raises. The caller
    // rolls the transaction back on any failure.
    static void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction,
                            const domain::DomainId& portfolioId, const SharedWorkspaceV1& workspace,
                            const std::function<void()>& dependents,
                            const QList<GroupScopeRemovalV1>& removals);
};

}  // namespace corvel::data
