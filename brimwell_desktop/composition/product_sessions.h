#pragma once

#include "brimwell_desktop/composition/desktop_service_factory.h"
#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/sessions/retirement_delivery.h"
#include "brimwell_desktop/sessions/session_runtime.h"

#include <memory>
#include <optional>

namespace brimwell::desktop {

// What the sessions and the retirement delivery of a composition are built with beyond the trust
// state and the pairing readiness.
struct ProductSessionParts {
    sessions::SessionRuntime::Options runtime;
    sessions::RetirementDelivery::Options retirement;

    // The host's session identities and keychain vaults, the listener on its fixed port and the
    // system's clock and endpoint discovery.
    static ProductSessionParts host(platform::MessengerEndpoint messenger);
};

// The composition's view of the session runtime: it creates the runtime (which starts nothing)
// with the composition's trust state, the host's readiness, a dataset handle of its own and the
// composition's connection health, relays the runtime's changes and closes it once.
class ProductSessions final : public SessionRuntimeService {
public:
    using Health = std::function<ConnectionHealth(const QString& device)>;

    ProductSessions(std::shared_ptr<trust::TrustRepository> trust, bool hostIdentityReady,
                    Health health, sessions::SessionRuntime::Options options);
    ~ProductSessions();
    ProductSessions(const ProductSessions&) = delete;
    ProductSessions& operator=(const ProductSessions&) = delete;

    void resume() override;
    bool starting() const override;
    int connectedSessions() const override;
    std::optional<GroupStatus> groupStatus() const override;
    QList<QPair<QString, int>> routes(const QString& device) const override;
    QFuture<ServiceOutcome> requireDataset(const QString& datasetId) override;
    QFuture<ServiceOutcome> close() override;
    void dispose() override;

    const std::shared_ptr<sessions::SessionRuntime>& runtime() const { return runtime_; }

private:
    // Holds the dataset coordinator of the open workspace while there is one.
    std::shared_ptr<sessions::WorkspaceDatasetRuntime> dataset_;
    std::shared_ptr<sessions::SessionRuntime> runtime_;
    std::optional<int> relay_;
    std::optional<QFuture<ServiceOutcome>> closing_;
};

}  // namespace brimwell::desktop
