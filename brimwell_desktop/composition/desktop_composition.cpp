#include "brimwell_desktop/composition/desktop_composition.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/composition/product_desktop_services.h"
#include "brimwell_desktop/composition/unavailable_sync_center.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/native_secure_trust_store.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_data/owner/desktop_database_owner.h"
#include "corvel_sync_protocol/wire/companion_channel.h"

#include <QCoreApplication>

namespace brimwell::desktop {

using corvel::data::DatabaseOwnerState;
using corvel::data::DesktopDatabaseOwner;
using OwnerPointer = std::shared_ptr<DesktopDatabaseOwner>;

namespace {

QObject* compositionContext() {
    return QCoreApplication::instance();
}

ServiceOutcome compositionCancelled() {
    return std::unexpected(QStringLiteral("operation_cancelled"));
}

}  // namespace

std::expected<std::shared_ptr<DesktopComposition>, StateError> DesktopComposition::product(
    const platform::MessengerEndpoint& messenger) {
    auto store = trust::NativeSecureTrustStore::create(messenger);
    if (!store) {
        return std::unexpected(StateError{store.error().code});
    }
    return create(NativePreviewPairing::current(messenger), *store,
                  std::make_shared<ProductDesktopServices>(messenger));
}

std::expected<std::shared_ptr<DesktopComposition>, StateError> DesktopComposition::create(
    NativePreviewPairing pairing, std::shared_ptr<trust::SecureTrustStore> trustStore,
    std::shared_ptr<DesktopServiceFactory> services) {
    // Checked before any service exists: a build of an unknown channel must not pair.
    if (const auto channel = corvel::sync::validateCompanionChannel(); !channel) {
        return std::unexpected(StateError{channel.error().message});
    }
    std::shared_ptr<DesktopComposition> composition(
        new DesktopComposition(std::move(pairing), std::move(trustStore), std::move(services)));
    composition->build();
    return composition;
}

DesktopComposition::DesktopComposition(NativePreviewPairing pairing,
                                       std::shared_ptr<trust::SecureTrustStore> trustStore,
                                       std::shared_ptr<DesktopServiceFactory> services)
    : pairing(std::move(pairing)),
      trustStore_(std::move(trustStore)),
      services_(std::move(services)) {}

DesktopComposition::~DesktopComposition() {
    dispose();
}

void DesktopComposition::build() {
    const std::weak_ptr<DesktopComposition> self = weak_from_this();
    syncCenter_ = std::make_shared<UnavailableSyncCenter>();
    trust_ = std::make_shared<trust::TrustRepository>(trustStore_);
    sessions_ = services_->createSessions(trust_, pairing, [self](const QString& device) {
        const auto composition = self.lock();
        return composition ? composition->connectionHealth(device) : ConnectionHealth{};
    });
    reset_ = services_->createWorkspaceReset(
        [self]()
            -> QFuture<std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>> {
            const auto composition = self.lock();
            if (!composition) {
                return finishedFuture<
                    std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>>(
                    std::unexpected(QStringLiteral("composition_disposed")));
            }
            using Lease = std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>;
            auto promise = std::make_shared<QPromise<Lease>>();
            promise->start();
            auto future = promise->future();
            const auto fail = [promise](QString code) {
                promise->addResult(Lease(std::unexpected(std::move(code))));
                promise->finish();
            };
            composition->sessions_->close().then(
                compositionContext(), [self, promise, fail](QFuture<ServiceOutcome> closed) {
                    const auto c = self.lock();
                    const auto outcome = futureValue(closed, compositionCancelled());
                    if (!c || !outcome) {
                        return fail(c ? outcome.error() : QStringLiteral("composition_disposed"));
                    }
                    const auto drain = [c, promise, fail] {
                        c->workspace_->drainForReset().then(
                            compositionContext(), [promise, fail](QFuture<Lease> lease) {
                                if (lease.resultCount() == 0) {
                                    return fail(QStringLiteral("operation_cancelled"));
                                }
                                promise->addResult(lease.result());
                                promise->finish();
                            });
                    };
                    if (!c->recordSync_) {
                        return drain();
                    }
                    c->recordSync_->close().then(
                        compositionContext(), [drain, fail](QFuture<ServiceOutcome> synced) {
                            const auto done = futureValue(synced, compositionCancelled());
                            return done ? drain() : fail(done.error());
                        });
                });
            return future;
        },
        trust_);
    resetListener_ = reset_->addListener([this] {
        if (!disposed_ && reset_->completed()) {
            datasetGeneration.increment();
        }
    });
    retirements_ = services_->createRetirements(trust_);

    InitialWorkspaceService::Callbacks callbacks;
    callbacks.prepareInitialDelivery = [self](OwnerPointer owner) {
        const auto c = self.lock();
        return c ? c->prepareInitialDelivery(std::move(owner))
                 : serviceFailed(QStringLiteral("initial_delivery_unavailable"));
    };
    callbacks.prepareDataset = [self](OwnerPointer owner) {
        const auto c = self.lock();
        return c ? c->prepareDataset(std::move(owner))
                 : serviceFailed(QStringLiteral("journal_unavailable"));
    };
    callbacks.releaseDataset = [self](OwnerPointer owner) {
        if (const auto c = self.lock()) {
            c->releaseDataset(owner);
        }
    };
    callbacks.requireDataset = [self](QString dataset) {
        const auto c = self.lock();
        return c ? c->sessions_->requireDataset(dataset)
                 : serviceFailed(QStringLiteral("sync_unavailable"));
    };
    callbacks.recoverIfRequired = [self]() {
        const auto c = self.lock();
        return c ? c->reset_->recoverIfRequired()
                 : finishedFuture<std::expected<bool, QString>>(false);
    };
    workspace_ = services_->createInitialWorkspace(std::move(callbacks), sessions_, trust_);
    access_ = std::make_shared<WorkspaceAccessController>(workspace_);
    // A binding failure binds nothing; the next access change tries again.
    accessListener_ = access_->addListener([this] { bindWorkspace(); });
    lockedSyncCenter_ = std::make_shared<UnavailableSyncCenter>(
        [self] {
            const auto c = self.lock();
            return c ? c->groupStatus() : GroupStatus{};
        },
        sessions_.get());
}

GroupStatus DesktopComposition::groupStatus() const {
    return sessions_->groupStatus().value_or(GroupStatus{});
}

SyncCenterSource& DesktopComposition::visibleSyncCenter() const {
    if (access_->canUsePersonalWorkspace()) {
        return *syncCenter_;
    }
    return *lockedSyncCenter_;
}

bool DesktopComposition::journalBusy() const {
    return syncCenter_->journal() && syncCenter_->syncWorkRunning();
}

bool DesktopComposition::handoffMayBegin() const {
    if (disposed_) {
        return false;
    }
    if (workspace_->setupRunning() || workspace_->resumeInFlight() || workspace_->startInFlight() ||
        workspace_->recoveryBeginning() || workspace_->holdsRecovery()) {
        return false;
    }
    if (reset_->running() || journalBusy() || sessions_->starting()) {
        return false;
    }
    const auto ownerState = workspace_->ownerState();
    return !ownerState || *ownerState == DatabaseOwnerState::ready;
}

bool DesktopComposition::updateCloseFailed() const {
    if (!updateClose_ || !updateClose_->isFinished()) {
        return false;
    }
    return updateClose_->resultCount() == 0 || !updateClose_->result();
}

bool DesktopComposition::hasBlockingWindowOperation() const {
    if (updateClose_ && !updateCloseFailed()) {
        return true;
    }
    if (reset_->running() || workspace_->setupRunning() || workspace_->holdsRecovery()) {
        return true;
    }
    if (journalBusy() || sessions_->starting()) {
        return true;
    }
    const auto ownerState = workspace_->ownerState();
    return ownerState && *ownerState != DatabaseOwnerState::ready;
}

std::expected<QFuture<ServiceOutcome>, OwnerHandoffBusy>
DesktopComposition::closeForOwnershipTransfer() {
    if (!handoff_) {
        const std::weak_ptr<DesktopComposition> self = weak_from_this();
        const auto sessions = sessions_;
        const auto workspace = workspace_;
        handoff_ = std::make_unique<OwnerHandoff>(OwnerHandoff::Actions{
            [self] {
                const auto c = self.lock();
                return c && c->handoffMayBegin();
            },
            [self] {
                if (const auto c = self.lock()) {
                    c->access_->removeListener(c->accessListener_);
                }
            },
            [sessions] { return sessions->close(); },
            [self] {
                const auto c = self.lock();
                return c && c->recordSync_ ? c->recordSync_->close() : serviceDone();
            },
            [workspace] { return workspace->close(); },
        });
    }
    return handoff_->close();
}

std::expected<QFuture<UpdateCloseOutcome>, StateError> DesktopComposition::closeForUpdate() {
    if (updateClose_) {
        return *updateClose_;
    }
    auto handoff = closeForOwnershipTransfer();
    if (!handoff) {
        return std::unexpected(StateError{QString::fromLatin1(finishWorkMessage)});
    }
    updateClose_ = handoff->then([](QFuture<ServiceOutcome> closed) -> UpdateCloseOutcome {
        if (closed.resultCount() == 0 || !closed.result()) {
            return std::unexpected(UpdateShutdownException{});
        }
        return {};
    });
    return *updateClose_;
}

bool DesktopComposition::ownerCurrent(const OwnerPointer& owner) const {
    return !disposed_ && !closingForOwnershipTransfer() && !updateClose_ && !reset_->running() &&
           !reset_->completed() && owner && workspace_->owner() == owner;
}

ServiceOutcome DesktopComposition::bindWorkspace() {
    if (disposed_ || closingForOwnershipTransfer() || updateClose_ || reset_->running() ||
        reset_->completed() || recordWorkspace_ || !access_->canUsePersonalWorkspace()) {
        return {};
    }
    const OwnerPointer owner = workspace_->owner();
    if (!owner) {
        return {};
    }
    if (!owner->portfolioId()) {
        return std::unexpected(QStringLiteral("owner_unavailable"));
    }
    auto bound = services_->recordSide().bind(*access_, owner);
    if (!bound) {
        return std::unexpected(bound.error());
    }
    recordWorkspace_ = bound->recordWorkspace;
    disposeSyncCenter(syncCenter_);
    recordSync_ = bound->recordSync;
    syncCenter_ = bound->syncCenter;
    return {};
}

QFuture<ServiceOutcome> DesktopComposition::prepareInitialDelivery(OwnerPointer owner) {
    const QString unavailable = QStringLiteral("initial_delivery_unavailable");
    if (!ownerCurrent(owner)) {
        return serviceFailed(unavailable);
    }
    auto promise = std::make_shared<QPromise<ServiceOutcome>>();
    promise->start();
    auto future = promise->future();
    const auto finish = [promise](ServiceOutcome outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    const std::weak_ptr<DesktopComposition> self = weak_from_this();
    access_->refresh().then(
        compositionContext(), [self, owner, finish, unavailable](QFuture<void>) {
            const auto c = self.lock();
            if (!c || !c->ownerCurrent(owner) || !c->access_->canUsePersonalWorkspace()) {
                return finish(std::unexpected(unavailable));
            }
            c->bindWorkspace();
            const auto sync = c->recordSync_;
            if (!sync || sync->owner() != owner) {
                return finish(std::unexpected(unavailable));
            }
            sync->start().then(compositionContext(), [self, owner, sync, finish,
                                                      unavailable](QFuture<ServiceOutcome>) {
                const auto c = self.lock();
                const bool delivered = c && c->ownerCurrent(owner) &&
                                       c->access_->canUsePersonalWorkspace() && sync->started() &&
                                       !sync->closed() && sync->attached();
                finish(delivered ? ServiceOutcome{} : ServiceOutcome(std::unexpected(unavailable)));
            });
        });
    return future;
}

QFuture<ServiceOutcome> DesktopComposition::prepareDataset(OwnerPointer owner) {
    if (!owner || owner->state() != DatabaseOwnerState::ready) {
        return serviceFailed(QStringLiteral("journal_unavailable"));
    }
    const std::weak_ptr<DesktopComposition> self = weak_from_this();
    auto coordinator = services_->createDatasetCoordinator(owner, sessions_, [self] {
        const auto c = self.lock();
        if (!c || c->disposed_) {
            return;
        }
        // The checkpoint is renewed before anyone hears of the new dataset.
        (void)c->workspace_->datasetReplaced();
        c->datasetGeneration.increment();
    });
    if (!coordinator) {
        return serviceFailed(coordinator.error());
    }
    datasetCoordinator_ = *coordinator;
    return datasetCoordinator_->resume();
}

void DesktopComposition::releaseDataset(const OwnerPointer& owner) {
    if (datasetCoordinator_ && datasetCoordinator_->owner() == owner) {
        datasetCoordinator_.reset();
    }
}

ConnectionHealth DesktopComposition::connectionHealth(const QString& device) {
    SyncCenterSource& center = visibleSyncCenter();
    center.refresh();
    const SyncCenterSnapshot snapshot = center.snapshot();
    ConnectionHealth health;
    health.platform = pairing.platform();
    health.ready = snapshot.available && !snapshot.statusReadFailed;
    if (health.ready) {
        for (const SyncCenterDevice& entry : snapshot.devices) {
            if (entry.deviceId == device) {
                health.pendingRecords = entry.pendingRecords;
                break;
            }
        }
    }
    return health;
}

bool DesktopComposition::reviewAllowed(const OwnerPointer& owner) const {
    return !disposed_ && !closingForOwnershipTransfer() && !reset_->running() &&
           !reset_->completed() && access_->canUsePersonalWorkspace() && owner &&
           workspace_->owner() == owner;
}

QFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>>
DesktopComposition::reviewLocalReset() {
    const OwnerPointer owner = workspace_->owner();
    if (!reviewAllowed(owner)) {
        return finishedFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>>(
            std::unexpected(QStringLiteral("workspace_unavailable")));
    }
    const std::weak_ptr<DesktopComposition> self = weak_from_this();
    return reset_->captureReview(
        [self, owner] {
            const auto c = self.lock();
            return c && c->reviewAllowed(owner);
        },
        owner);
}

std::expected<corvel::sync::CanonicalList, QString> DesktopComposition::ownerRoutes(
    QString* ownerDevice) const {
    const auto snapshot = trust_->snapshot();
    if (!snapshot) {
        return std::unexpected(snapshot.error().code);
    }
    QList<corvel::sync::CanonicalMap> owners;
    for (const auto& peer : snapshot->trustedPeers()) {
        if (peer.value(QStringLiteral("role")) ==
            corvel::sync::CanonicalValue(QStringLiteral("owner"))) {
            owners.append(peer);
        }
    }
    if (owners.size() != 1) {
        return std::unexpected(QStringLiteral("owner_device_unavailable"));
    }
    const corvel::sync::CanonicalValue device = owners.first().value(QStringLiteral("device"));
    const QString* deviceText = device.toString();
    if (deviceText == nullptr) {
        return std::unexpected(QStringLiteral("owner_device_unavailable"));
    }
    if (ownerDevice != nullptr) {
        *ownerDevice = *deviceText;
    }
    corvel::sync::CanonicalList routes;
    for (const auto& [host, port] : sessions_->routes(*deviceText)) {
        routes.append(corvel::sync::CanonicalMap{{QStringLiteral("host"), host},
                                                 {QStringLiteral("port"), QString::number(port)}});
    }
    return routes;
}

QFuture<ServiceOutcome> DesktopComposition::removeLocalData(
    std::shared_ptr<LocalResetReview> review) {
    const OwnerPointer owner = workspace_->owner();
    if (!review || !reviewAllowed(owner)) {
        return serviceFailed(QStringLiteral("stale_reset_review"));
    }
    const auto routes = ownerRoutes(nullptr);
    if (!routes) {
        return serviceFailed(routes.error());
    }
    const std::weak_ptr<DesktopComposition> self = weak_from_this();
    const auto reset = reset_;
    auto promise = std::make_shared<QPromise<ServiceOutcome>>();
    promise->start();
    auto future = promise->future();
    reset
        ->beginReview(
            review,
            [self, owner] {
                const auto c = self.lock();
                return c && c->reviewAllowed(owner);
            },
            owner, *routes)
        .then(compositionContext(), [reset, promise](QFuture<ServiceOutcome> begun) {
            const auto outcome = futureValue(begun, compositionCancelled());
            if (!outcome) {
                promise->addResult(outcome);
                promise->finish();
                return;
            }
            reset->run().then(compositionContext(), [promise](QFuture<ServiceOutcome> ran) {
                promise->addResult(futureValue(ran, compositionCancelled()));
                promise->finish();
            });
        });
    return future;
}

QFuture<ServiceOutcome> DesktopComposition::breakPairing() {
    const auto snapshot = trust_->snapshot();
    if (!snapshot) {
        return serviceFailed(snapshot.error().code);
    }
    const auto routes = ownerRoutes(nullptr);
    if (!routes) {
        return serviceFailed(routes.error());
    }
    trust::LocalResetReview review;
    review.expectedDevice = snapshot->identity.device;
    if (snapshot->membership) {
        review.expectedEnvironment = snapshot->membership->environment();
        review.expectedMembership = snapshot->membership->digest();
    }
    review.ownerRoutes = *routes;
    if (const auto begun = trust_->beginLocalReset(review); !begun) {
        return serviceFailed(trust::failureCode(begun.error()));
    }
    return reset_->run();
}

std::expected<std::shared_ptr<DesktopComposition>, StateError>
DesktopComposition::reopenAfterRecovery() {
    if (!workspace_->holdsRecovery() || !workspace_->recoveryCommitted() || recordWorkspace_) {
        return std::unexpected(
            StateError{QStringLiteral("Verified pre-activation recovery required")});
    }
    return create(pairing, trustStore_, services_);
}

std::expected<std::shared_ptr<DesktopComposition>, StateError>
DesktopComposition::reopenAfterReset() {
    if (!reset_->completed()) {
        return std::unexpected(StateError{QStringLiteral("Verified reset required")});
    }
    return create(pairing, trustStore_, services_);
}

void DesktopComposition::disposeSyncCenter(const std::shared_ptr<SyncCenterSource>& center) {
    if (center) {
        center->dispose();
    }
}

void DesktopComposition::dispose() {
    if (disposed_ || !reset_) {
        disposed_ = true;
        return;
    }
    disposed_ = true;
    reset_->removeListener(resetListener_);
    reset_->dispose();
    retirements_->dispose();
    datasetGeneration.dispose();
    access_->removeListener(accessListener_);
    disposeSyncCenter(syncCenter_);
    lockedSyncCenter_->dispose();
    const bool handingOff = closingForOwnershipTransfer();
    if (!handingOff) {
        sessions_->dispose();
    }
    access_->dispose();
    const auto sessions = sessions_;
    const auto workspace = workspace_;
    if (handingOff) {
        // The workspace and the sessions belong to the hand-off until it succeeds; a failed
        // hand-off leaves them as they are.
        QFuture<ServiceOutcome> closing = *handoff_->closing();
        closing.then(compositionContext(), [sessions, workspace](QFuture<ServiceOutcome> closed) {
            if (closed.resultCount() > 0 && closed.result()) {
                sessions->dispose();
                workspace->dispose();
            }
        });
    } else if (!recordSync_) {
        workspace->dispose();
    } else {
        recordSync_->close().then(compositionContext(),
                                  [workspace](QFuture<ServiceOutcome>) { workspace->dispose(); });
    }
    trust_->dispose();
}

}  // namespace brimwell::desktop
