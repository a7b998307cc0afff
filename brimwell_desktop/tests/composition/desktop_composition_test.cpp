#include "brimwell_desktop/composition/desktop_composition.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/composition/unavailable_sync_center.h"
#include "brimwell_desktop/tests/composition/scripted_desktop_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>

#include <deque>

namespace brimwell::desktop {
namespace {

using namespace composition_testing;

TEST(DesktopComposition, CloseForUpdateIsOneCloseInOrderAndRefusedWhileBusy) {
    CompositionFixture f;
    f.script.setupRunning = true;
    EXPECT_TRUE(f.composition->hasBlockingWindowOperation());
    const auto busy = f.composition->closeForUpdate();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message, "Finish current work before updating");
    EXPECT_FALSE(f.composition->closingForOwnershipTransfer());
    EXPECT_TRUE(f.script.log.isEmpty());

    f.script.setupRunning = false;
    EXPECT_FALSE(f.composition->hasBlockingWindowOperation());
    auto first = f.composition->closeForUpdate();
    auto second = f.composition->closeForUpdate();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(f.composition->closingForOwnershipTransfer());
    EXPECT_TRUE(f.composition->hasBlockingWindowOperation());
    compositionSettle();
    // The workspace waits for the sessions (and the record sync, none here).
    EXPECT_EQ(f.script.log, QStringList{"sessions"});
    f.script.sessionsClose.finish();
    compositionSettle();
    EXPECT_EQ(f.script.log, (QStringList{"sessions", "workspace"}));
    EXPECT_FALSE(first->isFinished());
    f.script.workspaceClose.finish();
    compositionSettle();
    ASSERT_TRUE(first->isFinished() && second->isFinished());
    EXPECT_TRUE(first->result());
    EXPECT_TRUE(second->result());
    // Closed for good: still blocking, and no second close.
    EXPECT_TRUE(f.composition->hasBlockingWindowOperation());
    EXPECT_FALSE(f.composition->updateCloseFailed());
    ASSERT_TRUE(f.composition->closeForUpdate());
    EXPECT_EQ(f.script.log.size(), 2);
}

TEST(DesktopComposition, AFailedCloseIsKeptAsAShutdownFailureAndNoLongerBlocks) {
    for (const bool sessionsFail : {true, false}) {
        CompositionFixture f;
        auto close = f.composition->closeForUpdate();
        ASSERT_TRUE(close);
        compositionSettle();
        if (sessionsFail) {
            f.script.sessionsClose.finish(std::unexpected(QString("session_close_failed")));
        } else {
            f.script.sessionsClose.finish();
            compositionSettle();
            f.script.workspaceClose.finish(std::unexpected(QString("owner_close_failed")));
        }
        compositionSettle();
        ASSERT_TRUE(close->isFinished());
        EXPECT_EQ(close->result(), UpdateCloseOutcome(std::unexpected(UpdateShutdownException{})));
        EXPECT_EQ(f.script.log.contains("workspace"), !sessionsFail);
        auto again = f.composition->closeForUpdate();
        ASSERT_TRUE(again && again->isFinished());
        EXPECT_FALSE(again->result());
        EXPECT_TRUE(f.composition->updateCloseFailed());
        EXPECT_FALSE(f.composition->hasBlockingWindowOperation());
    }
}

TEST(DesktopComposition, BusyTestsOfTheHandOffAndTheWindows) {
    struct Case {
        const char* label;
        std::function<void(CompositionScript&)> set;
        bool handoffRefused;
        bool windowsBlocked;
    };
    const Case cases[] = {
        {"idle", [](CompositionScript&) {}, false, false},
        {"first copy", [](CompositionScript& s) { s.setupRunning = true; }, true, true},
        {"reopen", [](CompositionScript& s) { s.resumeInFlight = true; }, true, false},
        {"start", [](CompositionScript& s) { s.startInFlight = true; }, true, false},
        {"recovery beginning", [](CompositionScript& s) { s.recoveryBeginning = true; }, true,
         false},
        {"recovery held", [](CompositionScript& s) { s.holdsRecovery = true; }, true, true},
        {"reset", [](CompositionScript& s) { s.resetRunning = true; }, true, true},
        {"sessions starting", [](CompositionScript& s) { s.sessionsStarting = true; }, true, true},
        {"owner opening", [](CompositionScript& s) { s.ownerState = DatabaseOwnerState::opening; },
         true, true},
        {"owner maintenance",
         [](CompositionScript& s) { s.ownerState = DatabaseOwnerState::maintenance; }, true, true},
        {"owner ready", [](CompositionScript& s) { s.ownerState = DatabaseOwnerState::ready; },
         false, false},
    };
    for (const auto& c : cases) {
        CompositionFixture f;
        c.set(f.script);
        EXPECT_EQ(f.composition->hasBlockingWindowOperation(), c.windowsBlocked) << c.label;
        const auto handoff = f.composition->closeForOwnershipTransfer();
        EXPECT_EQ(!handoff, c.handoffRefused) << c.label;
        if (c.handoffRefused) {
            EXPECT_EQ(handoff.error(), OwnerHandoffBusy{});
            EXPECT_FALSE(f.composition->closingForOwnershipTransfer()) << c.label;
        }
    }
}

TEST(DesktopComposition, BindingWaitsForAccessAndStopsOnceTheHandOffBegins) {
    CompositionFixture f;
    EXPECT_EQ(&f.composition->visibleSyncCenter(), f.composition->visibleSyncCenter().journal()
                                                       ? nullptr
                                                       : &f.composition->visibleSyncCenter());
    // The locked placeholder relays the sessions' changes and reads the group status live.
    int relayed = 0;
    f.composition->visibleSyncCenter().addListener([&] { ++relayed; });
    f.services->sessions->changed();
    EXPECT_EQ(relayed, 1);
    EXPECT_EQ(f.composition->visibleSyncCenter().snapshot().groupStatus, GroupStatus{});
    f.script.group = GroupStatus{"running", "dev", "run-1", {"records"}, 2, 3};
    EXPECT_EQ(f.composition->visibleSyncCenter().snapshot().groupStatus->state, "running");
    EXPECT_NE(&f.composition->visibleSyncCenter(), f.composition->syncCenter().get());
    EXPECT_FALSE(f.composition->syncCenter()->snapshot().groupStatus);

    // No owner: access changes bind nothing.
    f.script.record.checkpoint = ActivationCheckpoint{"env", "g1"};
    f.script.record.connected = true;
    f.composition->access().refresh();
    compositionSettle();
    EXPECT_TRUE(f.composition->access().canUsePersonalWorkspace());
    EXPECT_EQ(&f.composition->visibleSyncCenter(), f.composition->syncCenter().get());
    EXPECT_EQ(f.services->recordSideFactory.binds, 0);
    EXPECT_FALSE(f.composition->recordWorkspace());

    ASSERT_TRUE(f.composition->closeForOwnershipTransfer());
    const qint64 epoch = f.composition->access().epoch();
    f.services->workspace->changed();
    compositionSettle();
    EXPECT_GT(f.composition->access().epoch(), epoch);
    EXPECT_EQ(f.services->recordSideFactory.binds, 0);
}

TEST(DesktopComposition, HealthResetGenerationDiagnosticsAndRefusals) {
    CompositionFixture f;
    const ConnectionHealth health = f.services->connectionHealth("peer");
    EXPECT_EQ(health, (ConnectionHealth{false, std::nullopt, "linux"}));

    int generations = 0;
    f.composition->datasetGeneration.addListener([&] { ++generations; });
    f.services->reset->changed();
    EXPECT_EQ(f.composition->datasetGeneration.value(), 0);
    f.script.resetCompleted = true;
    f.services->reset->changed();
    f.services->reset->changed();
    EXPECT_EQ(f.composition->datasetGeneration.value(), 2);
    EXPECT_EQ(generations, 2);

    for (int i = 0; i < 65; ++i) {
        f.composition->diagnostics.record(
            i == 0 ? corvel::domain::AppDiagnosticEvent::initializationReady
                   : corvel::domain::AppDiagnosticEvent::initializationStarted);
    }
    EXPECT_EQ(f.composition->diagnostics.events().size(), 64);
    EXPECT_FALSE(f.composition->diagnostics.events().contains(
        corvel::domain::AppDiagnosticEvent::initializationReady));

    const auto review = f.composition->reviewLocalReset();
    ASSERT_TRUE(review.isFinished());
    EXPECT_EQ(review.result().error(), "workspace_unavailable");
    const auto removal = f.composition->removeLocalData(std::make_shared<LocalResetReview>());
    EXPECT_EQ(removal.result().error(), "stale_reset_review");
    EXPECT_EQ(f.composition->reopenAfterRecovery().error().message,
              "Verified pre-activation recovery required");
    f.script.holdsRecovery = true;
    f.script.recoveryCommitted = true;
    EXPECT_TRUE(f.composition->reopenAfterRecovery());

    // A completed reset allows a fresh composition on the same trust store.
    const auto fresh = f.composition->reopenAfterReset();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->get(), f.composition.get());
    f.script.resetCompleted = false;
    EXPECT_EQ(f.composition->reopenAfterReset().error().message, "Verified reset required");
}

TEST(DesktopComposition, DisposingDuringAHandOffLeavesTheWorkspaceToIt) {
    for (const bool succeeds : {true, false}) {
        CompositionFixture f;
        ASSERT_TRUE(f.composition->closeForUpdate());
        f.composition->dispose();
        EXPECT_TRUE(f.composition->access().disposed());
        EXPECT_EQ(f.script.sessionsDisposed, 0);
        EXPECT_EQ(f.script.workspaceDisposed, 0);
        compositionSettle();
        f.script.sessionsClose.finish();
        compositionSettle();
        f.script.workspaceClose.finish(succeeds ? ServiceOutcome{}
                                                : ServiceOutcome(std::unexpected(QString("x"))));
        compositionSettle();
        EXPECT_EQ(f.script.sessionsDisposed, succeeds ? 1 : 0);
        EXPECT_EQ(f.script.workspaceDisposed, succeeds ? 1 : 0);
    }
    CompositionFixture plain;
    plain.composition->dispose();
    EXPECT_EQ(plain.script.sessionsDisposed, 1);
    EXPECT_EQ(plain.script.workspaceDisposed, 1);
}

}  // namespace
}  // namespace brimwell::desktop
