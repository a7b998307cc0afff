#include "brimwell_desktop/sessions/workspace_dataset_runtime.h"

#include "corvel_workflows/sync_replica/dataset_coordinator.h"

namespace brimwell::desktop::sessions {

using corvel::base::JsonObject;

namespace {

std::unexpected<corvel::workflows::ReplicaLinkFailure> datasetRuntimeMissing() {
    return corvel::workflows::replicaSyncFailure(QStringLiteral("initial_sync_required"));
}

}  // namespace

QCoro::Task<WorkspaceDatasetRuntime::Result<bool>> WorkspaceDatasetRuntime::resume() {
    const Coordinator coordinator = coordinator_;
    if (!coordinator) {
        co_return true;
    }
    co_return co_await coordinator->resume();
}

QCoro::Task<WorkspaceDatasetRuntime::Result<bool>> WorkspaceDatasetRuntime::reconcile(
    QString peer) {
    const Coordinator coordinator = coordinator_;
    if (!coordinator) {
        co_return datasetRuntimeMissing();
    }
    co_return co_await coordinator->reconcile(std::move(peer));
}

QCoro::Task<WorkspaceDatasetRuntime::Result<bool>> WorkspaceDatasetRuntime::stage(
    JsonObject proposal) {
    const Coordinator coordinator = coordinator_;
    if (!coordinator) {
        co_return datasetRuntimeMissing();
    }
    co_return co_await coordinator->stage(std::move(proposal));
}

QCoro::Task<WorkspaceDatasetRuntime::Result<JsonObject>> WorkspaceDatasetRuntime::handle(
    QString peer, QString command, JsonObject payload) {
    const Coordinator coordinator = coordinator_;
    if (!coordinator) {
        co_return datasetRuntimeMissing();
    }
    co_return co_await coordinator->handle(std::move(peer), std::move(command), std::move(payload));
}

QCoro::Task<WorkspaceDatasetRuntime::Result<bool>> WorkspaceDatasetRuntime::requireReady() {
    const Coordinator coordinator = coordinator_;
    if (!coordinator) {
        co_return datasetRuntimeMissing();
    }
    co_return co_await coordinator->requireReady();
}

}  // namespace brimwell::desktop::sessions
