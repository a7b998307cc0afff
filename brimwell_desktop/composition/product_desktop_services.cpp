#include "brimwell_desktop/composition/product_desktop_services.h"

#include "brimwell_desktop/composition/product_retirements.h"
#include "brimwell_desktop/composition/product_sessions.h"

namespace brimwell::desktop {
namespace {

class ProductReset final : public WorkspaceResetService {
public:
    bool running() const override { return false; }
    bool completed() const override { return false; }
    QFuture<ServiceOutcome> run() override {
        return serviceFailed(QStringLiteral("workspace_unavailable"));
    }
    QFuture<std::expected<bool, QString>> recoverIfRequired() override {
        return finishedFuture<std::expected<bool, QString>>(false);
    }
    QFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>> captureReview(
        StillAllowed, std::shared_ptr<corvel::data::DesktopDatabaseOwner>) override {
        return finishedFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>>(
            std::unexpected(QStringLiteral("workspace_unavailable")));
    }
    QFuture<ServiceOutcome> beginReview(std::shared_ptr<LocalResetReview>, StillAllowed,
                                        std::shared_ptr<corvel::data::DesktopDatabaseOwner>,
                                        corvel::sync::CanonicalList) override {
        return serviceFailed(QStringLiteral("stale_reset_review"));
    }
    void dispose() override { removeAllListeners(); }
};

class ProductInitialWorkspace final : public InitialWorkspaceService {
public:
    QFuture<WorkspaceAccessRead> read() override {
        return finishedFuture<WorkspaceAccessRead>(WorkspaceAccessRecord{});
    }
    std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner() const override { return nullptr; }
    std::optional<corvel::data::DatabaseOwnerState> ownerState() const override {
        return std::nullopt;
    }
    bool setupRunning() const override { return false; }
    bool resumeInFlight() const override { return false; }
    bool startInFlight() const override { return false; }
    bool recoveryBeginning() const override { return false; }
    bool holdsRecovery() const override { return false; }
    bool recoveryCommitted() const override { return false; }
    QFuture<ServiceOutcome> close() override { return serviceDone(); }
    QFuture<std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>>
    drainForReset() override {
        return finishedFuture<
            std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>>(nullptr);
    }
    ServiceOutcome datasetReplaced() override {
        return std::unexpected(QStringLiteral("journal_unavailable"));
    }
    void dispose() override { removeAllListeners(); }
};

class ProductRecordSide final : public RecordSideFactory {
public:
    std::expected<BoundRecordSide, QString> bind(
        WorkspaceAccessController&,
        const std::shared_ptr<corvel::data::DesktopDatabaseOwner>&) override {
        return std::unexpected(QStringLiteral("owner_unavailable"));
    }
};

}  // namespace

ProductDesktopServices::ProductDesktopServices(platform::MessengerEndpoint host)
    : ProductDesktopServices(ProductSessionParts::host(std::move(host))) {}

ProductDesktopServices::ProductDesktopServices(ProductSessionParts parts)
    : parts_(std::make_unique<ProductSessionParts>(std::move(parts))),
      recordSide_(std::make_unique<ProductRecordSide>()) {}
ProductDesktopServices::~ProductDesktopServices() = default;

std::shared_ptr<SessionRuntimeService> ProductDesktopServices::createSessions(
    std::shared_ptr<trust::TrustRepository> trust, const NativePreviewPairing& pairing,
    std::function<ConnectionHealth(const QString&)> connectionHealth) {
    // Sessions start on their own only when the host can create session identities.
    return std::make_shared<ProductSessions>(std::move(trust), pairing.ready(),
                                             std::move(connectionHealth), parts_->runtime);
}

std::shared_ptr<WorkspaceResetService> ProductDesktopServices::createWorkspaceReset(
    ReleaseForReset, std::shared_ptr<trust::TrustRepository>) {
    return std::make_shared<ProductReset>();
}

std::shared_ptr<RetirementDeliveryService> ProductDesktopServices::createRetirements(
    std::shared_ptr<trust::TrustRepository> trust) {
    return std::make_shared<ProductRetirements>(std::move(trust), parts_->retirement);
}

std::shared_ptr<InitialWorkspaceService> ProductDesktopServices::createInitialWorkspace(
    InitialWorkspaceService::Callbacks, std::shared_ptr<SessionRuntimeService>,
    std::shared_ptr<trust::TrustRepository>) {
    return std::make_shared<ProductInitialWorkspace>();
}

RecordSideFactory& ProductDesktopServices::recordSide() {
    return *recordSide_;
}

std::expected<std::shared_ptr<DatasetCoordinatorService>, QString>
ProductDesktopServices::createDatasetCoordinator(
    std::shared_ptr<corvel::data::DesktopDatabaseOwner>, std::shared_ptr<SessionRuntimeService>,
    std::function<void()>) {
    return std::unexpected(QStringLiteral("journal_unavailable"));
}

}  // namespace brimwell::desktop
