#include "corvel_data/owner/desktop_pending_local_owner_v1.h"

#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QPromise>

namespace corvel::data {
namespace {

QFuture<void> pendingLocalRefused(std::exception_ptr failure) {
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.setException(std::move(failure));
    promise.finish();
    return future;
}

QFuture<void> pendingLocalRefused(const OwnerCallContext& context,
                                  const DesktopDatabaseOwner& owner, const char* notEnabled) {
    if (owner.isInside(context)) {
        return pendingLocalRefused(std::make_exception_ptr(
            sync::SyncFailure{QStringLiteral("pending_local_inside_owner")}));
    }
    return pendingLocalRefused(
        std::make_exception_ptr(DatabaseOwnerFailure(QString::fromLatin1(notEnabled))));
}

}  // namespace

QFuture<void> DesktopPendingLocalOwnerV1::preparePendingLocalSaveV1(
    const OwnerCallContext& context) const {
    return pendingLocalRefused(context, owner_, "pending_local_not_enabled");
}

QFuture<void> DesktopPendingLocalOwnerV1::prepareQueuedLocalSaveV1(const OwnerCallContext& context,
                                                                   std::function<void()>) const {
    return pendingLocalRefused(context, owner_, "queued_local_not_enabled");
}

QFuture<void> DesktopPendingLocalOwnerV1::notifyPendingLocalSavedV1(const SyncStore&) const {
    return pendingLocalRefused(std::make_exception_ptr(
        DatabaseOwnerFailure(QStringLiteral("pending_local_binding_expired"))));
}

QFuture<void> DesktopPendingLocalOwnerV1::notifyQueuedLocalSavedV1(const SyncStore&) const {
    return pendingLocalRefused(std::make_exception_ptr(
        DatabaseOwnerFailure(QStringLiteral("queued_local_binding_expired"))));
}

}  // namespace corvel::data
