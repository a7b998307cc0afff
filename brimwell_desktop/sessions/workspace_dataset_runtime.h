#pragma once

#include "corvel_workflows/sync_replica/replica_link.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvel::workflows {
class DatasetCoordinator;
}

namespace brimwell::desktop::sessions {

// The session runtime's fixed handle on the dataset coordination of the open
// workspace. The coordinator behind it comes and goes with the workspace; with
// none, `resume` completes at once and everything else fails
// "initial_sync_required". A call keeps the coordinator it started with.
class WorkspaceDatasetRuntime {
public:
    using Coordinator = std::shared_ptr<corvel::workflows::DatasetCoordinator>;
    template <typename T>
    using Result = corvel::workflows::ReplicaLinkResult<T>;

    void setCoordinator(Coordinator coordinator) { coordinator_ = std::move(coordinator); }
    void clearCoordinator() { coordinator_.reset(); }
    const Coordinator& coordinator() const { return coordinator_; }

    QCoro::Task<Result<bool>> resume();
    QCoro::Task<Result<bool>> reconcile(QString peer);
    QCoro::Task<Result<bool>> stage(corvel::base::JsonObject proposal);
    QCoro::Task<Result<corvel::base::JsonObject>> handle(QString peer, QString command,
                                                         corvel::base::JsonObject payload);
    QCoro::Task<Result<bool>> requireReady();

private:
    Coordinator coordinator_;
};

}  // namespace brimwell::desktop::sessions
