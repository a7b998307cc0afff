#include "brimwell_desktop/sessions/runtime_full_sync_authority.h"

namespace brimwell::desktop::sessions {

using corvel::workflows::AcquiredPermit;
using corvel::workflows::ReplicaLinkResult;

QCoro::Task<ReplicaLinkResult<AcquiredPermit>> RuntimeFullSyncAuthority::acquire(
    QString runId, QString membership, QSet<QString> scope) {
    auto group = co_await group_();
    if (!group) {
        co_return std::unexpected(group.error());
    }
    const auto held = group->group;
    co_return co_await held->acquire(std::move(runId), std::move(membership), std::move(scope));
}

QCoro::Task<ReplicaLinkResult<bool>> RuntimeFullSyncAuthority::verify(
    QString coordinator, QString runId, QString membership, corvel::base::JsonObject evidence) {
    auto group = co_await group_();
    if (!group) {
        co_return std::unexpected(group.error());
    }
    const auto held = group->group;
    co_return co_await held->verify(std::move(coordinator), std::move(runId), std::move(membership),
                                    std::move(evidence));
}

}  // namespace brimwell::desktop::sessions
