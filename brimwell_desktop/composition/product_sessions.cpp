#include "brimwell_desktop/composition/product_sessions.h"

#include "brimwell_desktop/sessions/peer_directory.h"
#include "brimwell_desktop/sessions/workspace_dataset_runtime.h"

#include <QPromise>

namespace brimwell::desktop {
namespace {

using ProductOutcomePromise = std::shared_ptr<QPromise<ServiceOutcome>>;

ProductOutcomePromise productPromise() {
    auto promise = std::make_shared<QPromise<ServiceOutcome>>();
    promise->start();
    return promise;
}

void productFinish(const ProductOutcomePromise& promise, ServiceOutcome outcome) {
    promise->addResult(std::move(outcome));
    promise->finish();
}

QCoro::Task<std::optional<sessions::ConnectionHealth>> productHealthNow(
    sessions::ConnectionHealth health) {
    co_return health;
}

QCoro::Task<void> productRequireDataset(std::shared_ptr<sessions::SessionRuntime> runtime,
                                        QString dataset, ProductOutcomePromise promise) {
    const auto group = co_await runtime->group();
    if (!group) {
        productFinish(promise, std::unexpected(group.error().code));
        co_return;
    }
    const auto required = co_await group->group->requireDataset(std::move(dataset));
    productFinish(promise, required ? ServiceOutcome{}
                                    : ServiceOutcome(std::unexpected(required.error().code)));
}

QCoro::Task<void> productClose(std::shared_ptr<sessions::SessionRuntime> runtime,
                               ProductOutcomePromise promise) {
    const auto closed = co_await runtime->close();
    productFinish(promise,
                  closed ? ServiceOutcome{} : ServiceOutcome(std::unexpected(closed.error().code)));
}

}  // namespace

ProductSessionParts ProductSessionParts::host(platform::MessengerEndpoint messenger) {
    ProductSessionParts parts;
    parts.runtime.identity = sessions::SessionRuntime::hostIdentity(messenger);
    parts.runtime.storage = sessions::PeerDirectory::keychainStorage(messenger);
    return parts;
}

ProductSessions::ProductSessions(std::shared_ptr<trust::TrustRepository> trust,
                                 bool hostIdentityReady, Health health,
                                 sessions::SessionRuntime::Options options)
    : dataset_(std::make_shared<sessions::WorkspaceDatasetRuntime>()) {
    // The composition's health is read at the moment a peer asks for it.
    auto provider = [health = std::move(health)](const QString& device) {
        const ConnectionHealth current = health(device);
        sessions::ConnectionHealth answer;
        answer.ready = current.ready;
        answer.pendingRecords = current.pendingRecords;
        answer.platform = current.platform;
        return productHealthNow(std::move(answer));
    };
    runtime_ = sessions::SessionRuntime::create(std::move(trust), hostIdentityReady, dataset_,
                                                std::move(provider), std::move(options));
    relay_ = runtime_->addListener([this] { notifyListeners(); });
}

// A close still running holds the runtime; it must no longer reach this object.
ProductSessions::~ProductSessions() {
    if (relay_) {
        runtime_->removeListener(*relay_);
    }
    runtime_->dispose();
}

void ProductSessions::resume() {
    runtime_->resume();
}

bool ProductSessions::starting() const {
    return runtime_->starting();
}

int ProductSessions::connectedSessions() const {
    return runtime_->incomingAndOutgoing();
}

// The peer group's slot reports no status of its own; the composition shows the idle status.
std::optional<GroupStatus> ProductSessions::groupStatus() const {
    return std::nullopt;
}

QList<QPair<QString, int>> ProductSessions::routes(const QString& device) const {
    QList<QPair<QString, int>> routes;
    const auto endpoints = runtime_->directory()->routes(device);
    if (!endpoints) {
        return routes;
    }
    for (const pairing::PairingEndpoint& endpoint : *endpoints) {
        routes.append({endpoint.host(), endpoint.port()});
    }
    return routes;
}

QFuture<ServiceOutcome> ProductSessions::requireDataset(const QString& datasetId) {
    auto promise = productPromise();
    productRequireDataset(runtime_, datasetId, promise);
    return promise->future();
}

QFuture<ServiceOutcome> ProductSessions::close() {
    if (!closing_) {
        auto promise = productPromise();
        closing_ = promise->future();
        productClose(runtime_, promise);
    }
    return *closing_;
}

void ProductSessions::dispose() {
    if (relay_) {
        runtime_->removeListener(*std::exchange(relay_, std::nullopt));
    }
    runtime_->dispose();
    removeAllListeners();
}

}  // namespace brimwell::desktop
