#include "corvel_data/sync_store/attached_sync_store.h"

#include "corvel_data/sync_store/sync_store.h"

#include <stdexcept>

namespace corvel::data {

AttachedSyncStore::AttachedSyncStore(std::unique_ptr<SyncStore> store) : store_(std::move(store)) {
    if (!store_) {
        throw std::invalid_argument("an attached sync store needs its store");
    }
}

AttachedSyncStore::~AttachedSyncStore() = default;

void AttachedSyncStore::maintenance(const OwnerCallContext& context, const Section& work) {
    store_->maintenance(context, work);
}

void AttachedSyncStore::readView(const OwnerCallContext& context, const ReadView& work) {
    store_->readView(context, work);
}

QString AttachedSyncStore::commitLocal(const OwnerCallContext& context, const QString& mutationId,
                                       const sync::CanonicalMap& metadata, const Capture& capture,
                                       const Resolve& resolve) {
    return store_->commitLocal(context, mutationId, metadata, capture, resolve);
}

ApplyResult AttachedSyncStore::applyIncoming(const OwnerCallContext& context,
                                             const QString& operationId, const Apply& apply) {
    return store_->applyIncoming(context, operationId, apply);
}

void AttachedSyncStore::setChangeListener(std::function<void()> listener) {
    store_->setChangeListener(std::move(listener));
}

void AttachedSyncStore::detach() {
    // The owner detaches from its own worker, outside every section of the store.
    store_->detach({});
}

}  // namespace corvel::data
