#pragma once

#include "corvel_data/owner/owner_call_context.h"
#include "corvel_data/sync_store/sync_identity.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvel::data {

class PortfolioDatabase;
class SyncProofSigner;
class TrustSyncAuthority;
class VerifiedBlobFiles;
class OriginSyncClock;

// A first-in-first-out line of callers across threads: each takes a ticket and waits until the
// tickets before it have left.
class SyncStoreLine {
public:
    class Place {
    public:
        Place(SyncStoreLine& line, std::uint64_t ticket) : line_(&line), ticket_(ticket) {}
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        // Lets the next ticket go, also when the holder failed.
        ~Place();
        // Blocks until every earlier ticket has left.
        void wait();

    private:
        SyncStoreLine* line_;
        std::uint64_t ticket_;
    };

    // Hands out the next ticket. A peer's request (`incoming`) is refused with "replica_busy"
    // while anyone holds one; the check is taken together with the ticket, so that two peer
    // requests never both pass.
    std::uint64_t take(bool incoming);

    std::mutex mutex;
    std::condition_variable turn;
    std::uint64_t next = 0;
    std::uint64_t serving = 0;
    // Callers holding a ticket, waiting or running.
    int holders = 0;
};

// True when the context carries a peer's request and is not inside the owned section of the
// store whose key is `ownedKey`: its store calls must never wait.
bool syncStoreIncomingRequest(const OwnerCallContext& context, OwnerCallContext::Key ownedKey);

// What a failure reported as "transaction_failed" was, for the store's diagnostics.
QString syncStoreFailureCause(std::exception_ptr failure);

// The state of one SyncStore, shared by the store's implementation files.
struct SyncStore::State {
    State(std::shared_ptr<TrustSyncAuthority> authorityIn,
          std::shared_ptr<VerifiedBlobFiles> filesIn, std::shared_ptr<OriginSyncClock> clockIn,
          PortfolioDatabase& databaseIn, SyncIdentity identityIn)
        : authority(std::move(authorityIn)),
          files(std::move(filesIn)),
          clock(std::move(clockIn)),
          database(databaseIn),
          identity(std::move(identityIn)) {}

    const std::shared_ptr<TrustSyncAuthority> authority;
    const std::shared_ptr<VerifiedBlobFiles> files;
    const std::shared_ptr<OriginSyncClock> clock;
    PortfolioDatabase& database;
    const SyncIdentity identity;
    // The key of this store's owned sections in a call context.
    const OwnerCallContext::Key ownedKey = OwnerCallContext::newKey();

    std::atomic<bool> attached{false};
    std::atomic<bool> closed{false};

    // The owned chain; its holders are the owned calls waiting or running.
    SyncStoreLine chain;
    // The separate line of status reads.
    SyncStoreLine statusLine;

    // The installed dataset certificate (frozen), or none.
    std::optional<sync::CanonicalMap> certificate() const;
    void setCertificate(std::optional<sync::CanonicalMap> certificate);

    // Calls the change listener, when one is set and the store is open.
    void changed();
    void setListener(std::function<void()> listener);

    // Keeps the cause of a "transaction_failed" refusal (the newest few).
    void remember(const QString& cause);
    QStringList causes() const;

    // --- local commit and signing
    // This device's signer; set by attach before the store is handed out, never changed after.
    std::shared_ptr<SyncProofSigner> signer;
    // Marks the calls made inside a signing run of this store.
    const OwnerCallContext::Key signingKey = OwnerCallContext::newKey();
    // The signing run in flight, which callers arriving meanwhile share.
    struct SigningRun;
    std::mutex signingMutex;
    std::shared_ptr<SigningRun> signInFlight;

    // --- upkeep of delivery rows and foreign keys (owned chain only)
    // What the connection looked like when the delivery rows were last made complete: the
    // change marks cover everything this connection wrote since then, and another
    // connection's commit shows as a new data version.
    std::optional<std::int64_t> deliveryDataVersion;
    // The connection's change count inside the running transaction when it began, and when
    // the foreign keys were last found clean (with the data and schema versions then).
    std::optional<std::int64_t> transactionStartChanges;
    struct CleanForeignKeys {
        std::int64_t changes = 0;
        std::int64_t dataVersion = 0;
        std::int64_t schemaVersion = 0;
    };
    std::optional<CleanForeignKeys> cleanForeignKeys;

private:
    mutable std::mutex certificateMutex_;
    std::optional<sync::CanonicalMap> certificate_;
    // Held while the listener runs, so that once setListener returns the old listener is no
    // longer called; recursive because a listener may replace itself.
    std::recursive_mutex listenerMutex_;
    std::function<void()> listener_;
    mutable std::mutex causesMutex_;
    QStringList causes_;
};

}  // namespace corvel::data
