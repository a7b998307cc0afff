#include "brimwell_desktop/composition/desktop_composition.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/composition/unavailable_sync_center.h"
#include "brimwell_desktop/tests/trust/trust_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>

#include <deque>

namespace brimwell::desktop {
namespace {

using corvel::data::DatabaseOwnerState;
using OwnerPointer = std::shared_ptr<corvel::data::DesktopDatabaseOwner>;

void compositionSettle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// A close the test finishes when it wants, recording the order of the calls.
struct PendingClose {
    QFuture<ServiceOutcome> start(QStringList& log, const QString& name) {
        log.append(name);
        promise.emplace();
        promise->start();
        return promise->future();
    }
    void finish(ServiceOutcome outcome = {}) {
        promise->addResult(std::move(outcome));
        promise->finish();
    }
    std::optional<QPromise<ServiceOutcome>> promise;
};

struct CompositionScript {
    QStringList log;
    PendingClose sessionsClose, workspaceClose;
    bool sessionsStarting = false;
    bool resetRunning = false;
    bool resetCompleted = false;
    bool setupRunning = false;
    bool resumeInFlight = false;
    bool startInFlight = false;
    bool recoveryBeginning = false;
    bool holdsRecovery = false;
    bool recoveryCommitted = false;
    std::optional<DatabaseOwnerState> ownerState;
    std::optional<GroupStatus> group;
    int sessionsDisposed = 0;
    int workspaceDisposed = 0;
    WorkspaceAccessRecord record;
};

class ScriptedSessions final : public SessionRuntimeService {
public:
    explicit ScriptedSessions(CompositionScript& s) : s_(s) {}
    bool starting() const override { return s_.sessionsStarting; }
    std::optional<GroupStatus> groupStatus() const override { return s_.group; }
    QList<QPair<QString, int>> routes(const QString&) const override { return {}; }
    QFuture<ServiceOutcome> requireDataset(const QString&) override { return serviceDone(); }
    QFuture<ServiceOutcome> close() override { return s_.sessionsClose.start(s_.log, "sessions"); }
    void dispose() override { ++s_.sessionsDisposed; }
    void changed() { notifyListeners(); }

private:
    CompositionScript& s_;
};

class ScriptedReset final : public WorkspaceResetService {
public:
    explicit ScriptedReset(CompositionScript& s) : s_(s) {}
    bool running() const override { return s_.resetRunning; }
    bool completed() const override { return s_.resetCompleted; }
    QFuture<ServiceOutcome> run() override { return serviceDone(); }
    QFuture<std::expected<bool, QString>> recoverIfRequired() override {
        return finishedFuture<std::expected<bool, QString>>(false);
    }
    QFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>> captureReview(
        StillAllowed, OwnerPointer) override {
        return finishedFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>>(
            std::make_shared<LocalResetReview>());
    }
    QFuture<ServiceOutcome> beginReview(std::shared_ptr<LocalResetReview>, StillAllowed,
                                        OwnerPointer, corvel::sync::CanonicalList) override {
        return serviceDone();
    }
    void dispose() override {}
    void changed() { notifyListeners(); }

private:
    CompositionScript& s_;
};

class ScriptedWorkspace final : public InitialWorkspaceService {
public:
    explicit ScriptedWorkspace(CompositionScript& s) : s_(s) {}
    QFuture<WorkspaceAccessRead> read() override {
        return finishedFuture<WorkspaceAccessRead>(s_.record);
    }
    OwnerPointer owner() const override { return nullptr; }
    std::optional<DatabaseOwnerState> ownerState() const override { return s_.ownerState; }
    bool setupRunning() const override { return s_.setupRunning; }
    bool resumeInFlight() const override { return s_.resumeInFlight; }
    bool startInFlight() const override { return s_.startInFlight; }
    bool recoveryBeginning() const override { return s_.recoveryBeginning; }
    bool holdsRecovery() const override { return s_.holdsRecovery; }
    bool recoveryCommitted() const override { return s_.recoveryCommitted; }
    QFuture<ServiceOutcome> close() override {
        return s_.workspaceClose.start(s_.log, "workspace");
    }
    QFuture<std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>>
    drainForReset() override {
        return finishedFuture<
            std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>>(nullptr);
    }
    ServiceOutcome datasetReplaced() override { return {}; }
    void dispose() override { ++s_.workspaceDisposed; }
    void changed() { notifyListeners(); }

private:
    CompositionScript& s_;
};

class ScriptedRecordSide final : public RecordSideFactory {
public:
    int binds = 0;
    std::expected<BoundRecordSide, QString> bind(WorkspaceAccessController&,
                                                 const OwnerPointer&) override {
        ++binds;
        return std::unexpected(QStringLiteral("owner_unavailable"));
    }
};

class ScriptedServices final : public DesktopServiceFactory {
public:
    explicit ScriptedServices(CompositionScript& s) : s_(s) {}
    std::shared_ptr<SessionRuntimeService> createSessions(
        std::shared_ptr<trust::TrustRepository>, const NativePreviewPairing&,
        std::function<ConnectionHealth(const QString&)> health) override {
        connectionHealth = std::move(health);
        sessions = std::make_shared<ScriptedSessions>(s_);
        return sessions;
    }
    std::shared_ptr<WorkspaceResetService> createWorkspaceReset(
        ReleaseForReset, std::shared_ptr<trust::TrustRepository>) override {
        reset = std::make_shared<ScriptedReset>(s_);
        return reset;
    }
    std::shared_ptr<RetirementDeliveryService> createRetirements(
        std::shared_ptr<trust::TrustRepository>) override {
        struct None final : RetirementDeliveryService {
            void dispose() override {}
        };
        return std::make_shared<None>();
    }
    std::shared_ptr<InitialWorkspaceService> createInitialWorkspace(
        InitialWorkspaceService::Callbacks, std::shared_ptr<SessionRuntimeService>,
        std::shared_ptr<trust::TrustRepository>) override {
        workspace = std::make_shared<ScriptedWorkspace>(s_);
        return workspace;
    }
    RecordSideFactory& recordSide() override { return recordSideFactory; }
    std::expected<std::shared_ptr<DatasetCoordinatorService>, QString> createDatasetCoordinator(
        OwnerPointer, std::shared_ptr<SessionRuntimeService>, std::function<void()>) override {
        return std::unexpected(QStringLiteral("journal_unavailable"));
    }

    std::function<ConnectionHealth(const QString&)> connectionHealth;
    std::shared_ptr<ScriptedSessions> sessions;
    std::shared_ptr<ScriptedReset> reset;
    std::shared_ptr<ScriptedWorkspace> workspace;
    ScriptedRecordSide recordSideFactory;

private:
    CompositionScript& s_;
};

struct CompositionFixture {
    CompositionFixture() : services(std::make_shared<ScriptedServices>(script)) {
        composition =
            DesktopComposition::create(NativePreviewPairing("linux", true),
                                       std::make_shared<trust::testing::MemoryTrustStore>(), services)
                .value();
    }
    CompositionScript script;
    std::shared_ptr<ScriptedServices> services;
    std::shared_ptr<DesktopComposition> composition;
};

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
