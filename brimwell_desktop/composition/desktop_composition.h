#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "brimwell_desktop/composition/desktop_service_factory.h"
#include "brimwell_desktop/composition/owner_handoff.h"
#include "brimwell_desktop/pairing/native_preview_pairing.h"
#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/sample/desktop_financial_services.h"
#include "corvel_domain/contracts/services/app_diagnostics.h"

#include <memory>
#include <optional>

namespace brimwell::desktop {

namespace trust {
class SecureTrustStore;
class TrustRepository;
}  // namespace trust

class WorkspaceAccessController;
class UnavailableSyncCenter;

// The ring of the last 64 application events; nothing in this build reads it back.
using DesktopDiagnostics = corvel::domain::AppDiagnosticsSink;

// A close for an update or a quit that began and did not finish.
struct UpdateShutdownException {
    friend bool operator==(const UpdateShutdownException&,
                           const UpdateShutdownException&) = default;
};
using UpdateCloseOutcome = std::expected<void, UpdateShutdownException>;

// A shell-level refusal: its message is a user sentence.
struct StateError {
    QString message;
    friend bool operator==(const StateError&, const StateError&) = default;
};

// An integer that tells its listeners when it changes.
class ObservableCount : public ChangeNotifier {
public:
    qint64 value() const { return value_; }
    void increment() {
        ++value_;
        notifyListeners();
    }
    void dispose() { removeAllListeners(); }

private:
    qint64 value_ = 0;
};

// The composition root of the main engine: builds the long-lived services, wires them, owns
// them, binds the record side once access allows it and closes everything in a fixed order for
// an update, a quit or its own replacement. Construction starts nothing. Lives on the main
// thread; held by shared pointer so that closes still running outlive a dropped composition.
class DesktopComposition : public std::enable_shared_from_this<DesktopComposition> {
public:
    static constexpr const char* finishWorkMessage = "Finish current work before updating";

    // A normal start: the kept pairing readiness, the host keychain's trust store and the
    // services this build has.
    static std::expected<std::shared_ptr<DesktopComposition>, StateError> product(
        const platform::MessengerEndpoint& messenger);
    // Fails with "Companion build channel mismatch" for a build of an unknown channel.
    static std::expected<std::shared_ptr<DesktopComposition>, StateError> create(
        NativePreviewPairing pairing, std::shared_ptr<trust::SecureTrustStore> trustStore,
        std::shared_ptr<DesktopServiceFactory> services);

    DesktopComposition(const DesktopComposition&) = delete;
    DesktopComposition& operator=(const DesktopComposition&) = delete;
    ~DesktopComposition();

    ObservableCount datasetGeneration;
    const NativePreviewPairing pairing;
    // The finance engine's facade for the sample workspace.
    const DesktopFinancialServices financial;
    DesktopDiagnostics diagnostics;

    const std::shared_ptr<trust::TrustRepository>& trust() const { return trust_; }
    const std::shared_ptr<SessionRuntimeService>& sessions() const { return sessions_; }
    const std::shared_ptr<WorkspaceResetService>& workspaceReset() const { return reset_; }
    const std::shared_ptr<RetirementDeliveryService>& retirements() const { return retirements_; }
    const std::shared_ptr<InitialWorkspaceService>& initialWorkspace() const { return workspace_; }
    WorkspaceAccessController& access() const { return *access_; }
    const std::shared_ptr<SyncCenterSource>& syncCenter() const { return syncCenter_; }
    const std::shared_ptr<CoreWorkspace>& recordWorkspace() const { return recordWorkspace_; }
    const std::shared_ptr<ForegroundRecordSyncService>& recordSync() const { return recordSync_; }
    const std::shared_ptr<DatasetCoordinatorService>& datasetCoordinator() const {
        return datasetCoordinator_;
    }
    bool disposed() const { return disposed_; }

    bool closingForOwnershipTransfer() const { return handoff_ && handoff_->begun(); }
    bool closingForUpdate() const { return updateClose_.has_value(); }
    // The journal sync center runs a full sync or a sync-now, or one is driven by a peer.
    bool journalBusy() const;
    // The journal sync center while access allows the personal workspace, else the placeholder.
    SyncCenterSource& visibleSyncCenter() const;
    // Work the record windows wait for before a quit. A close for update that failed no longer
    // counts: the workspace it left cannot be closed again, and the quit goes on without it.
    bool hasBlockingWindowOperation() const;
    // Whether a close for update finished without failing; the next confirmed quit then tells the
    // host to quit without closing again.
    bool updateCloseFailed() const;

    std::expected<QFuture<ServiceOutcome>, OwnerHandoffBusy> closeForOwnershipTransfer();
    std::expected<QFuture<UpdateCloseOutcome>, StateError> closeForUpdate();

    QFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>> reviewLocalReset();
    QFuture<ServiceOutcome> removeLocalData(std::shared_ptr<LocalResetReview> review);
    QFuture<ServiceOutcome> breakPairing();

    std::expected<std::shared_ptr<DesktopComposition>, StateError> reopenAfterRecovery();
    std::expected<std::shared_ptr<DesktopComposition>, StateError> reopenAfterReset();

    // What a peer's session is told about record delivery to `device`.
    ConnectionHealth connectionHealth(const QString& device);

    // Binds the record side when everything allows it; a failure ("owner_unavailable") binds
    // nothing.
    ServiceOutcome bindWorkspace();
    QFuture<ServiceOutcome> prepareInitialDelivery(
        std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner);
    QFuture<ServiceOutcome> prepareDataset(
        std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner);
    void releaseDataset(const std::shared_ptr<corvel::data::DesktopDatabaseOwner>& owner);

    // Closes and releases everything; what waits for a running close finishes later.
    void dispose();

private:
    DesktopComposition(NativePreviewPairing pairing,
                       std::shared_ptr<trust::SecureTrustStore> trustStore,
                       std::shared_ptr<DesktopServiceFactory> services);
    void build();
    GroupStatus groupStatus() const;
    bool handoffMayBegin() const;
    bool ownerCurrent(const std::shared_ptr<corvel::data::DesktopDatabaseOwner>& owner) const;
    bool reviewAllowed(const std::shared_ptr<corvel::data::DesktopDatabaseOwner>& owner) const;
    std::expected<corvel::sync::CanonicalList, QString> ownerRoutes(QString* ownerDevice) const;
    void disposeSyncCenter(const std::shared_ptr<SyncCenterSource>& center);

    std::shared_ptr<trust::SecureTrustStore> trustStore_;
    std::shared_ptr<DesktopServiceFactory> services_;
    std::shared_ptr<SyncCenterSource> syncCenter_;
    std::shared_ptr<trust::TrustRepository> trust_;
    std::shared_ptr<SessionRuntimeService> sessions_;
    std::shared_ptr<WorkspaceResetService> reset_;
    std::shared_ptr<RetirementDeliveryService> retirements_;
    std::shared_ptr<InitialWorkspaceService> workspace_;
    std::shared_ptr<WorkspaceAccessController> access_;
    std::shared_ptr<UnavailableSyncCenter> lockedSyncCenter_;
    std::shared_ptr<DatasetCoordinatorService> datasetCoordinator_;
    std::shared_ptr<CoreWorkspace> recordWorkspace_;
    std::shared_ptr<ForegroundRecordSyncService> recordSync_;
    std::optional<QFuture<UpdateCloseOutcome>> updateClose_;
    std::unique_ptr<OwnerHandoff> handoff_;
    bool disposed_ = false;
    int resetListener_ = 0;
    int accessListener_ = 0;
};

}  // namespace brimwell::desktop
