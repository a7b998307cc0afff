#pragma once

#include "corvel_workflows/sync_replica/peer_group_slot.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace brimwell::desktop::sessions {

// The peer group handed out by the session runtime (created on first use).
struct RuntimePeerGroup {
    std::shared_ptr<corvel::workflows::PeerGroupSlot> group;
};

// Full-sync permits of the runtime's peer group for the replica endpoint:
// each call waits for the group, then asks it; both fail as the group does.
class RuntimeFullSyncAuthority {
public:
    using GroupSource =
        std::function<QCoro::Task<corvel::workflows::ReplicaLinkResult<RuntimePeerGroup>>()>;

    explicit RuntimeFullSyncAuthority(GroupSource group) : group_(std::move(group)) {}

    QCoro::Task<corvel::workflows::ReplicaLinkResult<corvel::workflows::AcquiredPermit>> acquire(
        QString runId, QString membership, QSet<QString> scope);
    QCoro::Task<corvel::workflows::ReplicaLinkResult<bool>> verify(
        QString coordinator, QString runId, QString membership, corvel::base::JsonObject evidence);

private:
    GroupSource group_;
};

}  // namespace brimwell::desktop::sessions
