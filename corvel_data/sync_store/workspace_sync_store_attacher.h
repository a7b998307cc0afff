#pragma once

#include "corvel_data/sync_store/owned_sync_store.h"
#include "corvel_data/sync_store/sync_identity.h"

#include <memory>

namespace corvel::data {

class OriginSyncClock;
class SyncProofSigner;
class TrustSyncAuthority;
class VerifiedBlobFiles;

// Attaches the journal of a workspace's sync identity to the database its owner opens: the trust
// authority, origin clock, blob files and signer of this device go to every store it attaches.
class WorkspaceSyncStoreAttacher final : public SyncStoreAttacher {
public:
    // Throws std::invalid_argument when one of them is missing.
    WorkspaceSyncStoreAttacher(SyncIdentity identity, std::shared_ptr<TrustSyncAuthority> authority,
                               std::shared_ptr<OriginSyncClock> clock,
                               std::shared_ptr<VerifiedBlobFiles> files,
                               std::shared_ptr<SyncProofSigner> signer);

    std::unique_ptr<OwnedSyncStore> attach(PortfolioDatabase& database) const override;
    std::expected<QSet<QString>, CaptureSchemaError> verifySyncExtensionSchema(
        sqlite::Connection& connection) const override;

private:
    SyncIdentity identity_;
    std::shared_ptr<TrustSyncAuthority> authority_;
    std::shared_ptr<OriginSyncClock> clock_;
    std::shared_ptr<VerifiedBlobFiles> files_;
    std::shared_ptr<SyncProofSigner> signer_;
};

}  // namespace corvel::data
