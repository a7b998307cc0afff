#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"

#include <atomic>
#include <utility>

namespace corvel::data {

namespace {

// One message of a peer being handled: active until its handling returned.
struct StatusIncomingRequest {
    explicit StatusIncomingRequest(std::function<bool()> current) : isCurrent(std::move(current)) {}
    std::atomic<bool> active{true};
    const std::function<bool()> isCurrent;
};

// The key under which a context carries the peer request it serves.
OwnerCallContext::Key statusIncomingKey() {
    static const OwnerCallContext::Key key = OwnerCallContext::newKey();
    return key;
}

std::shared_ptr<const StatusIncomingRequest> statusIncomingRequest(
    const OwnerCallContext& context) {
    return std::static_pointer_cast<const StatusIncomingRequest>(
        context.valueOf(statusIncomingKey()));
}

}  // namespace

bool syncStoreIncomingRequest(const OwnerCallContext& context, OwnerCallContext::Key ownedKey) {
    return !context.carries(ownedKey) && statusIncomingRequest(context) != nullptr;
}

void SyncStore::runIncomingRequest(const OwnerCallContext& context,
                                   const std::function<void(const OwnerCallContext&)>& action,
                                   std::function<bool()> isCurrent) {
    auto request = std::make_shared<StatusIncomingRequest>(std::move(isCurrent));
    const OwnerCallContext inner = context.entering(statusIncomingKey(), request);
    struct End {
        StatusIncomingRequest& request;
        ~End() { request.active = false; }
    } end{*request};
    checkIncomingAdmission(inner);
    action(inner);
}

void SyncStore::checkIncomingAdmission(const OwnerCallContext& context) const {
    if (!syncStoreIncomingRequest(context, d_->ownedKey)) {
        return;
    }
    const auto request = statusIncomingRequest(context);
    requireSync(request->active.load() && request->isCurrent && request->isCurrent(),
                "replica_request_expired");
    std::lock_guard lock(d_->chain.mutex);
    requireSync(d_->chain.holders == 0, "replica_busy");
}

}  // namespace corvel::data
