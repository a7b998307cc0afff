#pragma once

#include "brimwell_desktop/composition/desktop_service_factory.h"

namespace brimwell::desktop {

// The services of this build. The desktop does not yet copy a workspace from the phone, run
// peer sessions or reset local data, so each of those places holds a service that has nothing
// to do: the initial workspace answers the empty record (not enrolled), which keeps the personal
// workspace locked and the owner on the way to pairing or the sample.
class ProductDesktopServices final : public DesktopServiceFactory {
public:
    ProductDesktopServices();
    ~ProductDesktopServices() override;

    std::shared_ptr<SessionRuntimeService> createSessions(
        std::shared_ptr<trust::TrustRepository> trust, const NativePreviewPairing& pairing,
        std::function<ConnectionHealth(const QString& device)> connectionHealth) override;
    std::shared_ptr<WorkspaceResetService> createWorkspaceReset(
        ReleaseForReset releaseForReset, std::shared_ptr<trust::TrustRepository> trust) override;
    std::shared_ptr<RetirementDeliveryService> createRetirements(
        std::shared_ptr<trust::TrustRepository> trust) override;
    std::shared_ptr<InitialWorkspaceService> createInitialWorkspace(
        InitialWorkspaceService::Callbacks callbacks,
        std::shared_ptr<SessionRuntimeService> sessions,
        std::shared_ptr<trust::TrustRepository> trust) override;
    RecordSideFactory& recordSide() override;
    std::expected<std::shared_ptr<DatasetCoordinatorService>, QString> createDatasetCoordinator(
        std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner,
        std::shared_ptr<SessionRuntimeService> sessions,
        std::function<void()> datasetReplaced) override;

private:
    std::unique_ptr<RecordSideFactory> recordSide_;
};

}  // namespace brimwell::desktop
