#include "corvel_data/sync_store/workspace_sync_store_attacher.h"

#include "corvel_data/sync_store/attached_sync_store.h"
#include "corvel_data/sync_store/sync_extension_schema.h"
#include "corvel_data/sync_store/sync_store.h"

#include <stdexcept>

namespace corvel::data {

WorkspaceSyncStoreAttacher::WorkspaceSyncStoreAttacher(
    SyncIdentity identity, std::shared_ptr<TrustSyncAuthority> authority,
    std::shared_ptr<OriginSyncClock> clock, std::shared_ptr<VerifiedBlobFiles> files,
    std::shared_ptr<SyncProofSigner> signer)
    : identity_(std::move(identity)),
      authority_(std::move(authority)),
      clock_(std::move(clock)),
      files_(std::move(files)),
      signer_(std::move(signer)) {
    if (!authority_ || !clock_ || !files_ || !signer_) {
        throw std::invalid_argument(
            "a workspace's sync store needs its authority, clock, blob files and signer");
    }
}

std::unique_ptr<OwnedSyncStore> WorkspaceSyncStoreAttacher::attach(
    PortfolioDatabase& database) const {
    // The owner attaches from its own worker, outside every store section.
    return std::make_unique<AttachedSyncStore>(
        SyncStore::attach({}, authority_, files_, clock_, signer_, database, identity_));
}

std::expected<QSet<QString>, CaptureSchemaError>
WorkspaceSyncStoreAttacher::verifySyncExtensionSchema(sqlite::Connection& connection) const {
    return data::verifySyncExtensionSchema(connection);
}

}  // namespace corvel::data
