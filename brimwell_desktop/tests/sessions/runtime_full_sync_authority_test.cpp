#include "brimwell_desktop/sessions/runtime_full_sync_authority.h"

#include "brimwell_desktop/tests/sessions/await_task.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::base::JsonObject;
using corvel::workflows::ReplicaLinkResult;
using testing::awaitTask;

template <typename T>
QString authorityCode(const ReplicaLinkResult<T>& result) {
    return result ? QStringLiteral("ok") : result.error().code;
}

// A group that grants one permit to the scope it was asked for and fences any verification.
class ScopedTestGroup final : public corvel::workflows::PeerGroupSlot {
public:
    QCoro::Task<ReplicaLinkResult<JsonObject>> handle(QString, QString, JsonObject) override {
        co_return JsonObject{};
    }
    QCoro::Task<ReplicaLinkResult<corvel::workflows::AcquiredPermit>> acquire(
        QString runId, QString membership, QSet<QString> scope) override {
        asked = runId + "/" + membership + "/" + QString::number(scope.size());
        co_return corvel::workflows::AcquiredPermit{
            std::make_shared<corvel::workflows::FullSyncPermit>()};
    }
    QCoro::Task<ReplicaLinkResult<bool>> verify(QString, QString, QString, JsonObject) override {
        co_return corvel::workflows::replicaSyncFailure(QStringLiteral("group_fenced"));
    }
    QCoro::Task<ReplicaLinkResult<bool>> requireDataset(QString) override { co_return true; }
    QCoro::Task<void> close() override { co_return; }
    int addListener(std::function<void()>) override { return 0; }
    void removeListener(int) override {}

    QString asked;
};

TEST(RuntimeFullSyncAuthority, AsksTheRuntimeGroupAndFailsAsItDoes) {
    auto group = std::make_shared<ScopedTestGroup>();
    RuntimeFullSyncAuthority granted([group]() -> QCoro::Task<ReplicaLinkResult<RuntimePeerGroup>> {
        co_return RuntimePeerGroup{group};
    });
    const auto permit = awaitTask(granted.acquire("r", "m", {"a", "b"}));
    ASSERT_TRUE(permit.has_value());
    EXPECT_NE(permit->permit, nullptr);
    EXPECT_EQ(group->asked, "r/m/2");
    EXPECT_EQ(authorityCode(awaitTask(granted.verify("c", "r", "m", JsonObject{}))),
              "group_fenced");

    RuntimeFullSyncAuthority refused([]() -> QCoro::Task<ReplicaLinkResult<RuntimePeerGroup>> {
        co_return corvel::workflows::replicaSyncFailure(QStringLiteral("enrollment_required"));
    });
    EXPECT_EQ(authorityCode(awaitTask(refused.acquire("r", "m", {}))), "enrollment_required");
    EXPECT_EQ(authorityCode(awaitTask(refused.verify("c", "r", "m", JsonObject{}))),
              "enrollment_required");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
