#pragma once

#include "brimwell_desktop/trust/checked_trust_result.h"
#include "brimwell_desktop/trust/secure_trust_store.h"
#include "brimwell_desktop/trust/trust_failure.h"
#include "brimwell_desktop/trust/trust_snapshot.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace brimwell::desktop::trust {

class DeviceCrypto;
class MembershipVerifier;

// The one owner of the desktop's trust state: its identity, a candidate
// identity, the identities it retired, the trust group and its owner-signed
// membership chain, an enrollment in progress and the receipt of the last one,
// retirement requests, the reset and sample-mode marks and the user's names for
// paired devices. All of it is the trust vault: one canonical JSON document in
// a SecureTrustStore. Every operation reads and fully validates the document
// (unchanged bytes are recognised by their digest and not validated again),
// changes a copy and writes it with a compare-and-exchange against the bytes
// it read; of two overlapping operations at most one writes, the other fails
// with "concurrent_trust_change". Listeners hear of every successful write.
class TrustRepository {
public:
    using Clock = std::function<qint64()>;
    using Listener = std::function<void()>;

    // `nowMs` gives the current UTC time in milliseconds since 1970.
    explicit TrustRepository(std::shared_ptr<SecureTrustStore> store, Clock nowMs = {});
    ~TrustRepository();
    TrustRepository(const TrustRepository&) = delete;
    TrustRepository& operator=(const TrustRepository&) = delete;

    // The current state; fails like the read ("identity_missing", "store_corrupt",
    // "reset_pending", the chain's codes, the store's codes, ...).
    TrustResult<TrustSnapshot> snapshot();
    // Whether the vault carries "sample_mode".
    TrustResult<bool> sampleMode();
    // Afterwards every operation fails with "repository_closed" and no listener
    // is called.
    void dispose();

    // Called synchronously after each successful write, until removed.
    int addListener(Listener listener);
    void removeListener(int id);

    // Enrollment. The vault's first identity: created when no vault exists
    // (a vault created meanwhile by another caller is taken as it is), else the
    // stored one; an existing vault is never replaced.
    TrustResult<DeviceIdentity> createIdentity();
    // Opens an attempt for the phone's key and the pairing transcript, valid
    // for 300,000 ms; answers its token. "wrong_enrollment_scope" for a
    // transcript of another channel, phone or desktop, or of another group or
    // owner than the stored ones; "enrollment_busy" while an attempt runs; the
    // transcript's and key's own wire failures as protocol failures.
    CheckedTrustResult<QString> beginEnrollment(const QString& phoneKey,
                                                const corvel::sync::CanonicalMap& transcript);
    // Closes the attempt with the owner's chain that admits the desktop and
    // answers the admitting membership's digest; a repeat of the last
    // confirmation answers the same digest and writes nothing. `stillCurrent`
    // is asked once, just before the write ("enrollment_cancelled").
    TrustResult<QString> confirmEnrollment(const std::function<bool()>& stillCurrent,
                                           const QList<QByteArray>& chain, const QString& token,
                                           const QString& transcriptDigest);
    // Drops the attempt of this token; any other token changes nothing.
    TrustResult<void> cancelEnrollment(const QString& token);

    // Proofs. A signature for a purpose of the identity set ("invitation",
    // "pairing_transcript", "hello", "session_endpoint", "connection_health");
    // "purpose_not_allowed" otherwise.
    CheckedTrustResult<QString> signIdentityProof(const QString& purpose,
                                                  const corvel::sync::CanonicalMap& message);
    // A signature for a sync purpose over a record that claims exactly this
    // desktop, its origin and the current membership ("enrollment_required",
    // "wrong_authority", "purpose_not_allowed", the message's wire failures).
    // Neither proof leaves the repository when the vault changed meanwhile
    // ("concurrent_trust_change").
    CheckedTrustResult<QString> signSyncProof(const QString& purpose,
                                              const corvel::sync::CanonicalMap& message);
    // The member object of an active peer with this key ("peer_not_trusted").
    TrustResult<corvel::sync::CanonicalMap> requirePeer(const QString& device,
                                                        const QString& publicKey);
    // Whether an active peer with this key signed the message for the purpose.
    TrustResult<bool> verifyPeer(const QString& device, const QString& publicKey,
                                 const QString& purpose, const corvel::sync::CanonicalMap& message,
                                 const QString& signature);
    // The membership that a longer chain from a peer would become; nothing stored.
    TrustResult<VerifiedMembership> previewMembership(const QList<QByteArray>& chain);
    // Stores the longer chain; the labels of devices that are no longer active
    // members go. The stored chain again writes nothing.
    TrustResult<void> applyMembership(const QList<QByteArray>& chain);

    std::shared_ptr<const DeviceCrypto> crypto() const { return crypto_; }
    // How many documents were validated in full: reads of unchanged bytes do
    // not count.
    quint64 fullValidations() const { return fullValidations_; }

private:
    struct Validated;
    struct VaultRead {
        corvel::domain::SecretBytes bytes;
        corvel::sync::CanonicalMap document;
        std::shared_ptr<const Validated> validated;
        // The verified membership, or none before enrollment.
        std::shared_ptr<const VerifiedMembership> membership;
    };

    TrustResult<VaultRead> read(bool allowReset = false, bool needDocument = true);
    TrustResult<void> write(std::optional<QByteArrayView> expected,
                            corvel::sync::CanonicalMap document);
    TrustResult<std::shared_ptr<const VerifiedMembership>> validateDocument(
        const corvel::sync::CanonicalMap& document) const;
    TrustResult<void> validateIdentity(const corvel::sync::CanonicalValue& identity) const;
    // Signs with the identity's seed, then makes sure that the vault still
    // holds the bytes the operation read.
    CheckedTrustResult<QString> signWithIdentity(const VaultRead& vault, const QString& purpose,
                                                 const corvel::sync::CanonicalMap& message);
    // The verified chain that may replace the stored one, with the vault read.
    TrustResult<std::pair<VaultRead, VerifiedMembership>> extendMembership(
        const QList<QByteArray>& chain);
    // A new identity object: a fresh seed, its key and device id, a new origin.
    TrustResult<corvel::sync::CanonicalMap> newIdentity() const;
    void changed();

    std::shared_ptr<SecureTrustStore> store_;
    std::shared_ptr<const DeviceCrypto> crypto_;
    std::unique_ptr<MembershipVerifier> verifier_;
    Clock nowMs_;
    bool closed_ = false;
    std::shared_ptr<const Validated> cache_;
    quint64 fullValidations_ = 0;
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
};

// A label of the user for a paired device: not empty after trimming, at most
// 80 UTF-16 units, no control character; else "invalid_label".
TrustResult<void> validateTrustLabel(const corvel::sync::CanonicalValue& label);

}  // namespace brimwell::desktop::trust
