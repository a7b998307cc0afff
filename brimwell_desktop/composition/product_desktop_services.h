#pragma once

#include "brimwell_desktop/composition/desktop_service_factory.h"
#include "brimwell_desktop/platform/engine_messenger.h"

#include <memory>

namespace brimwell::desktop {

struct ProductSessionParts;

// The services of this build. The sessions with paired devices and the delivery of retirement
// requests run for real. The desktop does not yet copy a workspace from the phone or reset local
// data, so each of those places holds a service that has nothing to do: the initial workspace
// answers the empty record (not enrolled), which keeps the personal workspace locked and the
// owner on the way to pairing or the sample.
class ProductDesktopServices final : public DesktopServiceFactory {
public:
    // Sessions and deliveries over the host behind the messenger.
    explicit ProductDesktopServices(platform::MessengerEndpoint host);
    explicit ProductDesktopServices(ProductSessionParts parts);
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
    std::unique_ptr<ProductSessionParts> parts_;
    std::unique_ptr<RecordSideFactory> recordSide_;
};

}  // namespace brimwell::desktop
