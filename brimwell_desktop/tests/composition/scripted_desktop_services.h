#pragma once

#include "brimwell_desktop/composition/desktop_composition.h"
#include "brimwell_desktop/tests/trust/trust_test_support.h"

#include <QCoreApplication>
#include <QPromise>

#include <optional>

// Services of a composition whose flags and closes a test drives by hand.
namespace brimwell::desktop::composition_testing {

using corvel::data::DatabaseOwnerState;
using OwnerPointer = std::shared_ptr<corvel::data::DesktopDatabaseOwner>;

inline void compositionSettle() {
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
    bool initialWorkspace = true;
    std::optional<DatabaseOwnerState> ownerState;
    std::optional<GroupStatus> group;
    int sessionsDisposed = 0;
    int resumes = 0;
    int starts = 0;
    int resetRuns = 0;
    std::optional<QString> resetFailure;
    std::optional<QString> setupFailure;
    std::optional<QString> startupFailure;
    int retirementStarts = 0;
    int workspaceDisposed = 0;
    WorkspaceAccessRecord record;
};

class ScriptedSessions final : public SessionRuntimeService {
public:
    explicit ScriptedSessions(CompositionScript& s) : s_(s) {}
    void resume() override { ++s_.resumes; }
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
    std::optional<QString> failureMessage() const override { return s_.resetFailure; }
    QFuture<ServiceOutcome> run() override {
        ++s_.resetRuns;
        return serviceDone();
    }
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
    bool isInitialWorkspace() const override { return s_.initialWorkspace; }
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
    std::optional<QString> startupFailure() const override { return s_.startupFailure; }
    std::optional<QString> setupFailureCode() const override { return s_.setupFailure; }
    void start() override { ++s_.starts; }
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
        struct Counted final : RetirementDeliveryService {
            explicit Counted(CompositionScript& s) : s(s) {}
            void start() override { ++s.retirementStarts; }
            void dispose() override {}
            CompositionScript& s;
        };
        return std::make_shared<Counted>(s_);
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
        composition = DesktopComposition::create(
                          NativePreviewPairing("linux", true),
                          std::make_shared<trust::testing::MemoryTrustStore>(), services)
                          .value();
    }
    CompositionScript script;
    std::shared_ptr<ScriptedServices> services;
    std::shared_ptr<DesktopComposition> composition;
};

}  // namespace brimwell::desktop::composition_testing
