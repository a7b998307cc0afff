#pragma once

#include "brimwell_desktop/pairing/pairing_endpoint.h"
#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/trust/checked_trust_result.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace corvel::workflows {
class GroupStorage;
}

namespace brimwell::desktop::trust {
class TrustRepository;
struct TrustSnapshot;
}  // namespace brimwell::desktop::trust

namespace brimwell::desktop::sessions {

// Where the devices of the trust group can be reached, as this desktop knows
// it: the newest route each device signed for itself, the routes the user typed,
// the devices the user stopped, and the membership of the last completed
// exchange with each device. One canonical record in the identity's "mesh-"
// vault, changed only by compare-and-exchange against the bytes read, each
// change starting again from a fresh read when it lost the race or saw the
// membership change (at most 8 times, then "directory_busy"). Routes spread as
// signed gossip: every exchange carries the verified chain and the routes of
// active members, and per issuer only the highest sequence is kept.
class PeerDirectory {
public:
    static constexpr qsizetype kMaxEndpoints = 8;
    static constexpr qsizetype kMaxHints = 256;
    static constexpr int kMaxAttempts = 8;

    using Listener = std::function<void()>;
    // The storage of the named vault for this device; created once per directory.
    using StorageFactory =
        std::function<trust::TrustResult<std::shared_ptr<corvel::workflows::GroupStorage>>(
            const QString& vault, const QString& device)>;

    // The host's keychain vault, reached through the messenger and refused once
    // the identity vault no longer holds this device.
    static StorageFactory keychainStorage(platform::MessengerEndpoint messenger);

    PeerDirectory(std::shared_ptr<trust::TrustRepository> repository, StorageFactory storage);
    ~PeerDirectory();
    PeerDirectory(const PeerDirectory&) = delete;
    PeerDirectory& operator=(const PeerDirectory&) = delete;

    // The endpoints to dial for a trusted peer, at most 8: its manual route,
    // then its own signed route, each endpoint once; empty for a device that is
    // no trusted peer or was stopped.
    trust::CheckedTrustResult<QList<pairing::PairingEndpoint>> routes(const QString& device);
    // Signs and stores this device's route (the first 8 endpoints) unless it is
    // unchanged, which keeps its sequence.
    trust::CheckedTrustResult<void> publish(const QList<pairing::PairingEndpoint>& endpoints);
    // Merges a peer's directory snapshot: adopts a longer membership chain, then
    // stores each newer signed route of an active member. One bad route stores
    // nothing of the body.
    trust::CheckedTrustResult<void> receive(const QString& sender,
                                            const corvel::sync::CanonicalValue& body);
    // Records the membership of a completed exchange with the device.
    trust::CheckedTrustResult<void> acknowledge(const QString& device);
    // The exchange with the device failed; nothing is stored.
    void unavailable(const QString& device);
    // {"chain", "hints"}: the verified chain and the routes of active members.
    trust::CheckedTrustResult<corvel::sync::CanonicalMap> snapshot();
    // The user's route for an active peer; lifts a stop of it.
    trust::CheckedTrustResult<void> setManual(const QString& device,
                                              const pairing::PairingEndpoint& endpoint);
    // The user stopped connecting to the device; its routes stay stored.
    trust::CheckedTrustResult<void> stop(const QString& device);
    // The delivery status of each device this process exchanged with.
    QMap<QString, QString> delivery() const { return delivery_; }
    // Listeners hear of each change until removed or disposed.
    int addListener(Listener listener);
    void removeListener(int id);
    void dispose();

    // The vault of this device's directory in the environment.
    static trust::CheckedTrustResult<QString> vaultName(const QString& device,
                                                        const QString& environment);

private:
    using Operation = std::function<trust::CheckedTrustResult<corvel::sync::CanonicalValue>(
        corvel::sync::CanonicalMap& record, const trust::TrustSnapshot& snapshot)>;

    trust::CheckedTrustResult<corvel::sync::CanonicalValue> edit(const Operation& operation);
    trust::CheckedTrustResult<std::shared_ptr<corvel::workflows::GroupStorage>> store();
    void changed();

    std::shared_ptr<trust::TrustRepository> repository_;
    StorageFactory storageFactory_;
    std::shared_ptr<corvel::workflows::GroupStorage> storage_;
    QMap<QString, QString> delivery_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
    bool disposed_ = false;
};

}  // namespace brimwell::desktop::sessions
