#include "brimwell_desktop/sessions/workspace_dataset_runtime.h"

#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "corvel_workflows/sync_replica/dataset_coordinator.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::base::JsonObject;
using corvel::workflows::ReplicaLinkResult;
using testing::awaitTask;

template <typename T>
QString resultCode(const ReplicaLinkResult<T>& result) {
    return result ? QStringLiteral("ok") : result.error().code;
}

// A coordinator that names itself in what it answers and can hold its reconcile.
class NamedCoordinator final : public corvel::workflows::DatasetCoordinator {
public:
    explicit NamedCoordinator(QString name) : name_(std::move(name)) {}

    QCoro::Task<ReplicaLinkResult<bool>> resume() override {
        calls.append("resume");
        co_return true;
    }
    QCoro::Task<ReplicaLinkResult<bool>> reconcile(QString peer) override {
        calls.append("reconcile " + peer);
        if (gate) {
            const SessionEvent held = *gate;
            co_await held;
        }
        co_return true;
    }
    QCoro::Task<ReplicaLinkResult<bool>> stage(JsonObject) override {
        calls.append("stage");
        co_return corvel::workflows::replicaSyncFailure(QStringLiteral("dataset_busy"));
    }
    QCoro::Task<ReplicaLinkResult<JsonObject>> handle(QString, QString command,
                                                      JsonObject) override {
        calls.append("handle " + command);
        co_return JsonObject{{"by", name_}};
    }
    QCoro::Task<ReplicaLinkResult<bool>> requireReady() override {
        calls.append("ready");
        co_return true;
    }

    QStringList calls;
    std::optional<SessionEvent> gate;

private:
    QString name_;
};

TEST(WorkspaceDatasetRuntime, WithoutAWorkspaceOnlyResumeSucceeds) {
    WorkspaceDatasetRuntime runtime;
    EXPECT_EQ(resultCode(awaitTask(runtime.resume())), "ok");
    EXPECT_EQ(resultCode(awaitTask(runtime.reconcile("p"))), "initial_sync_required");
    EXPECT_EQ(resultCode(awaitTask(runtime.stage(JsonObject{}))), "initial_sync_required");
    EXPECT_EQ(resultCode(awaitTask(runtime.handle("p", "dataset_status", JsonObject{}))),
              "initial_sync_required");
    EXPECT_EQ(resultCode(awaitTask(runtime.requireReady())), "initial_sync_required");
}

TEST(WorkspaceDatasetRuntime, ARunningCallKeepsItsCoordinatorWhenTheWorkspaceReopens) {
    WorkspaceDatasetRuntime runtime;
    auto first = std::make_shared<NamedCoordinator>("first");
    auto second = std::make_shared<NamedCoordinator>("second");
    first->gate = SessionEvent();
    runtime.setCoordinator(first);
    auto running = runtime.reconcile("p");
    runtime.setCoordinator(second);
    const auto answered = awaitTask(runtime.handle("p", "dataset_item", JsonObject{}));
    EXPECT_EQ(answered->value("by"), corvel::base::JsonValue("second"));
    first->gate->complete();
    EXPECT_EQ(resultCode(awaitTask(running)), "ok");
    EXPECT_EQ(resultCode(awaitTask(runtime.stage(JsonObject{}))), "dataset_busy");
    EXPECT_EQ(first->calls, QStringList{"reconcile p"});
    EXPECT_EQ(second->calls, (QStringList{"handle dataset_item", "stage"}));

    runtime.clearCoordinator();
    EXPECT_EQ(resultCode(awaitTask(runtime.requireReady())), "initial_sync_required");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
