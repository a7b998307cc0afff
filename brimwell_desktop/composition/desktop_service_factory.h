#pragma once

#include "brimwell_desktop/composition/dataset_coordinator_service.h"
#include "brimwell_desktop/composition/initial_workspace_service.h"
#include "brimwell_desktop/composition/record_side_service.h"
#include "brimwell_desktop/composition/session_runtime_service.h"
#include "brimwell_desktop/composition/workspace_reset_service.h"
#include "brimwell_desktop/pairing/native_preview_pairing.h"

#include <functional>
#include <memory>
#include <optional>

namespace brimwell::desktop {

namespace trust {
class TrustRepository;
}

// What a peer's session is told about this desktop's record delivery.
struct ConnectionHealth {
    bool ready = false;
    std::optional<qint64> pendingRecords;
    QString platform;

    friend bool operator==(const ConnectionHealth&, const ConnectionHealth&) = default;
};

// Builds the long-lived services a composition owns. Each is created once, in the composition's
// order, and wired only through what it is given here.
class DesktopServiceFactory {
public:
    using ReleaseForReset = std::function<
        QFuture<std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>>()>;

    virtual ~DesktopServiceFactory() = default;

    virtual std::shared_ptr<SessionRuntimeService> createSessions(
        std::shared_ptr<trust::TrustRepository> trust, const NativePreviewPairing& pairing,
        std::function<ConnectionHealth(const QString& device)> connectionHealth) = 0;
    virtual std::shared_ptr<WorkspaceResetService> createWorkspaceReset(
        ReleaseForReset releaseForReset, std::shared_ptr<trust::TrustRepository> trust) = 0;
    virtual std::shared_ptr<RetirementDeliveryService> createRetirements(
        std::shared_ptr<trust::TrustRepository> trust) = 0;
    virtual std::shared_ptr<InitialWorkspaceService> createInitialWorkspace(
        InitialWorkspaceService::Callbacks callbacks,
        std::shared_ptr<SessionRuntimeService> sessions,
        std::shared_ptr<trust::TrustRepository> trust) = 0;
    virtual RecordSideFactory& recordSide() = 0;
    // "journal_unavailable" for an owner that is not ready or has no sync store.
    virtual std::expected<std::shared_ptr<DatasetCoordinatorService>, QString>
    createDatasetCoordinator(std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner,
                             std::shared_ptr<SessionRuntimeService> sessions,
                             std::function<void()> datasetReplaced) = 0;
};

}  // namespace brimwell::desktop
