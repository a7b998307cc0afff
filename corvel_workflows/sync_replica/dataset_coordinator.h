#pragma once

#include "corvel_base/json/json.h"
#include "corvel_workflows/sync_replica/replica_link.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvel::workflows {

// The dataset restore coordination of the open workspace: resumes a restore
// that waits, reconciles datasets with a peer, stages proposals of the peer
// group and answers the peers' dataset commands.
class DatasetCoordinator {
public:
    virtual ~DatasetCoordinator() = default;

    virtual QCoro::Task<ReplicaLinkResult<bool>> resume() = 0;
    virtual QCoro::Task<ReplicaLinkResult<bool>> reconcile(QString peer) = 0;
    // A proposal with exactly "replacement", "signature", "baseline_sha256" and "baseline".
    virtual QCoro::Task<ReplicaLinkResult<bool>> stage(base::JsonObject proposal) = 0;
    virtual QCoro::Task<ReplicaLinkResult<base::JsonObject>> handle(QString peer, QString command,
                                                                    base::JsonObject payload) = 0;
    // Completes while replica requests may be answered.
    virtual QCoro::Task<ReplicaLinkResult<bool>> requireReady() = 0;
};

}  // namespace corvel::workflows
