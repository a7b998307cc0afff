#pragma once

#include "corvel_base/json/json.h"
#include "corvel_workflows/sync_group/group_identity.h"
#include "corvel_workflows/sync_group/group_storage.h"
#include "corvel_workflows/sync_replica/replica_link.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvel::workflows {

// Leave to run a full sync over a scope of peers; released when destroyed.
class FullSyncPermit {
public:
    virtual ~FullSyncPermit() = default;
};

// What `acquire` answers: a permit, or nullptr when no quorum granted one in time.
struct AcquiredPermit {
    std::shared_ptr<FullSyncPermit> permit;
};

// The peer group as the session runtime holds it: the trust group's quorum
// decisions over mesh calls.
class PeerGroupSlot {
public:
    virtual ~PeerGroupSlot() = default;

    virtual QCoro::Task<ReplicaLinkResult<base::JsonObject>> handle(QString peer, QString command,
                                                                    base::JsonObject payload) = 0;
    virtual QCoro::Task<ReplicaLinkResult<AcquiredPermit>> acquire(QString runId,
                                                                   QString membership,
                                                                   QSet<QString> scope) = 0;
    // Checks the permit a coordinator presents ("group_scope", "group_fenced", ...).
    virtual QCoro::Task<ReplicaLinkResult<bool>> verify(QString coordinator, QString runId,
                                                        QString membership,
                                                        base::JsonObject evidence) = 0;
    // Fails "dataset_replacement_required" unless the dataset is the group's current one.
    virtual QCoro::Task<ReplicaLinkResult<bool>> requireDataset(QString dataset) = 0;
    virtual QCoro::Task<void> close() = 0;
    // Listeners hear of every change of the group's status until removed.
    virtual int addListener(std::function<void()> listener) = 0;
    virtual void removeListener(int id) = 0;
};

// What the session runtime hands the peer group it creates: the mesh call to a
// peer, the trust group, the handler of dataset proposals and the group's vault.
struct PeerGroupParts {
    std::function<QCoro::Task<ReplicaLinkResult<base::JsonObject>>(QString peer, QString command,
                                                                   base::JsonObject payload)>
        exchange;
    std::shared_ptr<GroupIdentity> identity;
    std::function<QCoro::Task<ReplicaLinkResult<bool>>(base::JsonObject proposal)> stage;
    std::shared_ptr<GroupStorage> storage;
};

// Creates the peer group of a runtime; the sync coordinator supplies it.
using PeerGroupFactory = std::function<std::shared_ptr<PeerGroupSlot>(PeerGroupParts parts)>;

}  // namespace corvel::workflows
