#pragma once

#include "corvel_data/capture/capture_schema_error.h"
#include "corvel_data/owner/owner_call_context.h"
#include "corvel_data/sync_store/mutation_commit.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QSet>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace corvel::data {

class PortfolioDatabase;
namespace sqlite {
class Connection;
}

class JournalView;
class SyncTransaction;

// What an incoming apply did.
enum class ApplyResult { applied, duplicate, waitingForBlobs, waitingForParents };

// What the database owner needs of the sync store attached to its database. Every call runs on
// the caller's thread (the owner's database worker) and enters the store's owned section: one
// section at a time, in call order. The store refuses a section entered from inside one of its own
// ("reentrant_command", seen through the context), a closed store ("store_closed"), and reports
// every failure raised inside a section that is not a sync::SyncFailure as the sync failure
// "transaction_failed". Failures are thrown as sync::SyncFailure.
class OwnedSyncStore {
public:
    using Section = std::function<void(const OwnerCallContext&)>;
    using ReadView =
        std::function<void(const OwnerCallContext&, SyncTransaction&, const JournalView&)>;
    // Runs the workflow of a save and returns its changes and projection commit.
    using Capture = std::function<MutationCommit(const OwnerCallContext&, SyncTransaction&)>;
    // Given the recorded operation (or atomic command), the projection commit its resolution
    // records carry in place of the capture's.
    using Resolve = std::function<ProjectionCommit(const OwnerCallContext&, SyncTransaction&,
                                                   const sync::ProtocolOperation&)>;
    // Writes an incoming operation (or atomic command) into the record tables, given the unit
    // resolutions, and returns the projection commit of its resolution records.
    using Apply = std::function<ProjectionCommit(const OwnerCallContext&, SyncTransaction&,
                                                 const sync::ProtocolOperation&,
                                                 const QList<UnitResolution>&)>;

    virtual ~OwnedSyncStore() = default;

    // The work with exclusive use of the database connection: no other statement interleaves.
    virtual void maintenance(const OwnerCallContext& context, const Section& work) = 0;
    // The work with a transaction that is active only while it runs, and the journal view.
    virtual void readView(const OwnerCallContext& context, const ReadView& work) = 0;
    // In one store transaction: capture, the recorded operation, then resolve when given; any
    // failure rolls all of it back. Returns the id of the recorded operation (the last one of an
    // atomic command). A mutation id already recorded with the same metadata returns its
    // operation without running capture.
    virtual QString commitLocal(const OwnerCallContext& context, const QString& mutationId,
                                const sync::CanonicalMap& metadata, const Capture& capture,
                                const Resolve& resolve) = 0;
    // Runs apply in one transaction when the operation can be applied.
    virtual ApplyResult applyIncoming(const OwnerCallContext& context, const QString& operationId,
                                      const Apply& apply) = 0;
    // Payload-free change events, called after each change; an empty listener stops them, and
    // once that call returns none is called any more.
    virtual void setChangeListener(std::function<void()> listener) = 0;
    // Stops the store (inside its sections) and unregisters it; it is not used afterwards.
    virtual void detach() = 0;
};

// Attaches the sync store to a workspace database: one store per database (a second attach while
// one is attached fails "owner_exists"); creates and verifies the store's extension tables and
// returns it ready, or throws its sync::SyncFailure having unregistered again. Made by the opener
// of the owner with the workspace's sync identity, trust authority, origin clock and blob files.
class SyncStoreAttacher {
public:
    virtual ~SyncStoreAttacher() = default;

    virtual std::unique_ptr<OwnedSyncStore> attach(PortfolioDatabase& database) const = 0;
    // The names of every "bw_sync_*" object when they are exactly the store's schema, else
    // "sync_schema_drift" or "unsupported_sync_schema". The schema fingerprint leaves them out.
    virtual std::expected<QSet<QString>, CaptureSchemaError> verifySyncExtensionSchema(
        sqlite::Connection& connection) const = 0;
};

}  // namespace corvel::data
