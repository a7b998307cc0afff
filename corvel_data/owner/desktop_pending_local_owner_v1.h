#pragma once

#include "corvel_data/owner/desktop_database_owner.h"

#include <QFuture>

#include <functional>

namespace corvel::data {

// The entry points of the development-only modes (pending local saves, queued local saves
// through a local outbox) on an owner. Every open refuses those modes, so here each entry point
// either is the ordinary operation or refuses; none changes the owner.
class SyncStore;

class DesktopPendingLocalOwnerV1 {
public:
    explicit DesktopPendingLocalOwnerV1(DesktopDatabaseOwner& owner) : owner_(owner) {}

    // The same as read: the backup and restore views read through it.
    template <class T>
    QFuture<T> readSealedV1(
        const OwnerCallContext& context,
        std::function<T(const OwnerCallContext&, PortfolioDatabaseGateway&)> work) {
        return owner_.read<T>(context, std::move(work));
    }

    // The sync failure "pending_local_inside_owner" from inside the owner's work, otherwise
    // "pending_local_not_enabled".
    QFuture<void> preparePendingLocalSaveV1(const OwnerCallContext& context) const;
    // As preparePendingLocalSaveV1, with "queued_local_not_enabled"; the work never runs.
    QFuture<void> prepareQueuedLocalSaveV1(const OwnerCallContext& context,
                                           std::function<void()> work) const;
    // "pending_local_binding_expired".
    QFuture<void> notifyPendingLocalSavedV1(const SyncStore& store) const;
    // "queued_local_binding_expired".
    QFuture<void> notifyQueuedLocalSavedV1(const SyncStore& store) const;

private:
    DesktopDatabaseOwner& owner_;
};

}  // namespace corvel::data
