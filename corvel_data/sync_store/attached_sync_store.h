#pragma once

#include "corvel_data/sync_store/owned_sync_store.h"

#include <memory>

namespace corvel::data {

class SyncStore;

// The sync store attached to an open workspace database as its owner sees it: every call goes to
// the store's own entry point, and detaching closes the store after the sections before it.
class AttachedSyncStore final : public OwnedSyncStore {
public:
    explicit AttachedSyncStore(std::unique_ptr<SyncStore> store);
    ~AttachedSyncStore() override;

    // The journal itself, for the sync code that works beside the owner (signing, deliveries).
    SyncStore& store() const { return *store_; }

    void maintenance(const OwnerCallContext& context, const Section& work) override;
    void readView(const OwnerCallContext& context, const ReadView& work) override;
    QString commitLocal(const OwnerCallContext& context, const QString& mutationId,
                        const sync::CanonicalMap& metadata, const Capture& capture,
                        const Resolve& resolve) override;
    ApplyResult applyIncoming(const OwnerCallContext& context, const QString& operationId,
                              const Apply& apply) override;
    void setChangeListener(std::function<void()> listener) override;
    void detach() override;

private:
    std::unique_ptr<SyncStore> store_;
};

}  // namespace corvel::data
