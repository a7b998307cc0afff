#include "brimwell_desktop/access/workspace_access_controller.h"

#include "brimwell_desktop/access/workspace_access_authority.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>

#include <deque>

namespace brimwell::desktop {
namespace {

// An authority whose reads the test answers, in any order.
class ScriptedAuthority : public WorkspaceAccessAuthority {
public:
    QFuture<WorkspaceAccessRead> read() override {
        pending.emplace_back();
        pending.back().start();
        return pending.back().future();
    }
    void answer(std::size_t index, WorkspaceAccessRead result) {
        pending[index].addResult(std::move(result));
        pending[index].finish();
    }
    void changed() { notifyListeners(); }
    std::deque<QPromise<WorkspaceAccessRead>> pending;
};

void accessSettle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

struct AccessFixture {
    AccessFixture() : authority(std::make_shared<ScriptedAuthority>()), controller(authority) {
        controller.addListener([this] { ++notified; });
    }
    // One whole refresh answered with `result`.
    void refreshWith(WorkspaceAccessRead result) {
        controller.refresh();
        authority->answer(authority->pending.size() - 1, std::move(result));
        accessSettle();
    }
    std::shared_ptr<ScriptedAuthority> authority;
    WorkspaceAccessController controller;
    int notified = 0;
};

WorkspaceAccessRecord activeRecord(QString environment = "env-a", QString generation = "g1",
                                   qint64 pending = 0, bool connected = true) {
    WorkspaceAccessRecord record;
    record.checkpoint = ActivationCheckpoint{std::move(environment), std::move(generation)};
    record.pendingRecords = pending;
    record.connected = connected;
    return record;
}

TEST(WorkspaceAccessController, FirstRecordsAreAcceptedOrRefused) {
    WorkspaceAccessRecord staged;
    staged.stage = "copying";
    WorkspaceAccessRecord firstCopy = staged;
    firstCopy.environment = "env-a";
    WorkspaceAccessRecord blank = firstCopy;
    blank.environment = "  ";
    WorkspaceAccessRecord blocked = activeRecord();
    blocked.issue = AccessIssue::workspaceInUse;
    WorkspaceAccessRecord soft = activeRecord();
    soft.issue = AccessIssue::connectionLost;
    struct Case {
        const char* label;
        WorkspaceAccessRead read;
        bool accepted;
        bool canUse;
        DesktopProductState state;
    };
    const Case cases[] = {
        {"empty", WorkspaceAccessRecord{}, true, false, DesktopProductState::unpaired},
        {"active", activeRecord(), true, true, DesktopProductState::ready},
        {"pending -1", activeRecord("env-a", "g1", -1), false, false,
         DesktopProductState::attentionRequired},
        {"blank generation", activeRecord("env-a", " "), false, false,
         DesktopProductState::attentionRequired},
        {"blank environment", blank, false, false, DesktopProductState::attentionRequired},
        {"stage without environment", staged, false, false, DesktopProductState::attentionRequired},
        {"first copy", firstCopy, true, false, DesktopProductState::initialSync},
        {"read fails", std::unexpected(QString("journal_unavailable")), false, false,
         DesktopProductState::attentionRequired},
        {"blocking issue", blocked, true, false, DesktopProductState::attentionRequired},
        {"soft issue", soft, true, true, DesktopProductState::attentionRequired},
        {"pending records", activeRecord("env-a", "g1", 3), true, true,
         DesktopProductState::attentionRequired},
        {"nobody connected", activeRecord("env-a", "g1", 0, false), true, true,
         DesktopProductState::attentionRequired},
    };
    for (const auto& c : cases) {
        AccessFixture f;
        f.refreshWith(c.read);
        EXPECT_TRUE(f.controller.checked()) << c.label;
        EXPECT_FALSE(f.controller.checking()) << c.label;
        EXPECT_EQ(f.controller.ownIssue().has_value(), !c.accepted) << c.label;
        if (!c.accepted) {
            EXPECT_EQ(f.controller.ownIssue(), AccessIssue::authorityUnavailable);
            EXPECT_EQ(f.controller.record(), WorkspaceAccessRecord{}) << c.label;
        }
        EXPECT_EQ(f.controller.canUsePersonalWorkspace(), c.canUse) << c.label;
        EXPECT_EQ(f.controller.authorize().has_value(), c.canUse) << c.label;
        EXPECT_EQ(f.controller.state(), c.state) << c.label;
        EXPECT_EQ(f.notified, 2) << c.label;
    }
}

TEST(WorkspaceAccessController, LaterRecordsAgainstAnActiveWorkspace) {
    WorkspaceAccessRecord inactive;
    inactive.environment = "env-a";
    struct Case {
        const char* label;
        WorkspaceAccessRecord next;
        bool accepted;
    };
    const Case cases[] = {
        {"new generation", activeRecord("env-a", "g2"), true},
        {"other environment", activeRecord("env-b", "g1"), false},
        {"checkpoint lost", inactive, false},
        {"checkpoint lost, empty", WorkspaceAccessRecord{}, false},
    };
    for (const auto& c : cases) {
        AccessFixture f;
        f.refreshWith(activeRecord());
        f.refreshWith(c.next);
        EXPECT_EQ(f.controller.canUsePersonalWorkspace(), c.accepted) << c.label;
        EXPECT_EQ(f.controller.record(), c.accepted ? c.next : activeRecord()) << c.label;
        // A later good read unlocks again.
        f.refreshWith(activeRecord("env-a", "g3"));
        EXPECT_TRUE(f.controller.canUsePersonalWorkspace()) << c.label;
    }
    // A first copy's environment binds the checkpoint that follows it.
    AccessFixture f;
    f.refreshWith(inactive);
    f.refreshWith(activeRecord("env-b"));
    EXPECT_EQ(f.controller.ownIssue(), AccessIssue::authorityUnavailable);
    f.refreshWith(activeRecord("env-a"));
    EXPECT_TRUE(f.controller.canUsePersonalWorkspace());
}

TEST(WorkspaceAccessController, OverlappingRefreshesEndingInReverseOrderKeepTheNewest) {
    AccessFixture f;
    f.controller.refresh();
    f.controller.refresh();
    ASSERT_EQ(f.authority->pending.size(), 2u);
    EXPECT_EQ(f.controller.epoch(), 2);
    f.authority->answer(1, activeRecord("env-b"));
    accessSettle();
    EXPECT_FALSE(f.controller.checking());
    EXPECT_EQ(f.controller.checkpoint()->environment, "env-b");
    const int afterNewest = f.notified;
    f.authority->answer(0, activeRecord("env-a"));
    accessSettle();
    EXPECT_EQ(f.controller.checkpoint()->environment, "env-b");
    EXPECT_EQ(f.notified, afterNewest);

    // The other order: the older answer changes nothing and checking stays on.
    AccessFixture g;
    g.controller.refresh();
    g.controller.refresh();
    g.authority->answer(0, activeRecord("env-a"));
    accessSettle();
    EXPECT_TRUE(g.controller.checking());
    EXPECT_FALSE(g.controller.checked());
    g.authority->answer(1, activeRecord("env-b"));
    accessSettle();
    EXPECT_FALSE(g.controller.checking());
    EXPECT_EQ(g.controller.checkpoint()->environment, "env-b");
}

TEST(WorkspaceAccessController, PermitsFailAfterEveryRefreshAndDisposal) {
    AccessFixture f;
    f.refreshWith(activeRecord());
    const auto permit = f.controller.authorize();
    ASSERT_TRUE(permit);
    EXPECT_TRUE(permit->requireCurrent());
    EXPECT_EQ(permit->environmentId(), "env-a");

    // An authority change starts a refresh; while it runs, access waits for it.
    f.authority->changed();
    EXPECT_TRUE(f.controller.awaitingAccessCheck());
    EXPECT_FALSE(f.controller.canUsePersonalWorkspace());
    EXPECT_EQ(permit->requireCurrent().error(), WorkspaceAccessDenied{});
    f.authority->answer(1, activeRecord());
    accessSettle();
    // The same record again: the old permit stays dead, a new one works.
    EXPECT_FALSE(permit->requireCurrent());
    const auto renewed = f.controller.authorize();
    ASSERT_TRUE(renewed);
    EXPECT_TRUE(renewed->requireCurrent());

    f.controller.dispose();
    EXPECT_FALSE(renewed->requireCurrent());
    EXPECT_FALSE(f.controller.authorize());
    EXPECT_EQ(WorkspaceAccessDenied::text(),
              "Personal workspace access is locked. Check setup or recovery.");
    // A disposed controller no longer follows the authority.
    const qint64 epoch = f.controller.epoch();
    f.authority->changed();
    f.controller.refresh();
    EXPECT_EQ(f.controller.epoch(), epoch);
    EXPECT_EQ(f.authority->pending.size(), 2u);
}

TEST(WorkspaceAccessController, PreviewDrivesTheStateOfAnUnpairedDesktop) {
    AccessFixture f;
    f.refreshWith(WorkspaceAccessRecord{});
    const std::pair<PreviewConnection, DesktopProductState> cases[] = {
        {PreviewConnection::inviting, DesktopProductState::pairing},
        {PreviewConnection::verifying, DesktopProductState::pairing},
        {PreviewConnection::confirmed, DesktopProductState::pairing},
        {PreviewConnection::expired, DesktopProductState::attentionRequired},
        {PreviewConnection::failed, DesktopProductState::attentionRequired},
        {PreviewConnection::ended, DesktopProductState::unpaired},
        {PreviewConnection::idle, DesktopProductState::unpaired},
    };
    for (const auto& [preview, state] : cases) {
        const int before = f.notified;
        f.controller.reportPreview(preview);
        EXPECT_EQ(f.notified, before + 1);
        EXPECT_EQ(f.controller.state(), state);
    }
    const int before = f.notified;
    f.controller.reportPreview(PreviewConnection::idle);
    EXPECT_EQ(f.notified, before);
}

}  // namespace
}  // namespace brimwell::desktop
