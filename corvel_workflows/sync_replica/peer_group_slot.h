#pragma once

#include "corvel_base/json/json.h"
#include "corvel_workflows/sync_replica/replica_link.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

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
    virtual QCoro::Task<void> close() = 0;
};

}  // namespace corvel::workflows
