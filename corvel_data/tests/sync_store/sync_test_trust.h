#pragma once

// Trust doubles for the sync store tests: a device group of real Ed25519 keys (libsodium) and a
// real membership record, an authority that verifies real signatures over the protocol's signing
// input, an origin clock that signs real calibration proofs, and blob files on disk whose bytes
// are checked by SHA-256.

#include "corvel_data/sync_store/clock_commit.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvel::data::testing {

// What an action ended with: "ok", the code of a sync failure or of a protocol format failure,
// or "sqlite: " and the message of a database error.
QString failureCode(const std::function<void()>& action);

// An Ed25519 key pair; the device id is the SHA-256 of the public key.
class DeviceKey {
public:
    // The same seed always gives the same key.
    static DeviceKey fromSeed(char seed);

    const QByteArray& publicKey() const { return publicKey_; }
    QString publicToken() const;
    const QString& device() const { return device_; }
    // Unpadded base64url signature over the signing input of the purpose and value.
    QString sign(QStringView purpose, const sync::CanonicalMap& value) const;
    // Another valid signature of the same input: Ed25519 over a random nonce where sign() uses
    // the deterministic one.
    QString signWithRandomNonce(QStringView purpose, const sync::CanonicalMap& value) const;

private:
    QByteArray publicKey_;
    QByteArray secretKey_;
    QString device_;
};

// True when `signature` is a valid signature token of the key over the purpose and value.
bool verifySignature(const QByteArray& publicKey, QStringView purpose,
                     const sync::CanonicalMap& value, const sync::CanonicalValue& signature);

struct TrustMember {
    DeviceKey key;
    QString origin;
    bool owner = false;
    // Revoked members may still sign operations up to their cutoff sequence.
    bool revoked = false;
    std::uint64_t cutoff = 0;
};

// One verified membership: its wire record and digest.
struct TrustMembership {
    QString digest;
    sync::CanonicalMap record;
    QString environment;
    QString owner;
    QList<TrustMember> members;

    const TrustMember* byDevice(const QString& device) const;
    const TrustMember* byOrigin(const QString& origin) const;
};

// The trust state of a test device group. Member 0 is the owner and, by convention, this
// desktop; the others are its peers. Everything is checked for real: unknown memberships,
// inactive members and signatures that do not verify are refused.
class TestTrustAuthority final : public TrustSyncAuthority {
public:
    explicit TestTrustAuthority(int members = 3, QString environment = sync::testing::hex('e'));

    const QString& environment() const { return environment_; }
    TrustMember member(int index) const;
    // The membership current now.
    TrustMembership membership() const;

    // The active peers default to every member but member 0.
    void setActivePeers(QSet<QString> devices);
    // A new epoch of the membership, with the member revoked at its cutoff when one is named.
    // Earlier memberships stay known.
    void changeMembership(std::optional<int> revoked = std::nullopt, std::uint64_t cutoff = 0);
    // Runs inside each operation check, after the membership was read and before it is compared
    // again: a hook that changes the membership makes the check fail "trust_changed".
    void setDuringVerification(std::function<void()> hook);
    // Not admitted: currentMembership and activePeers fail "enrollment_required".
    void setEnrolled(bool enrolled);
    // Registers the current-dataset check; none removes it.
    void setCurrentDataset(std::optional<QString> generation);

    // Operation recipe of the member: its origin, the current membership, the environment.
    sync::testing::OperationRecipe recipe(int member) const;
    // {"operation", "signature"} signed by the member with purpose "operation".
    sync::CanonicalMap sign(int member, const sync::CanonicalMap& operation) const;
    // A calibration proof {"anchor", "signature"} of the member's origin issued by `issuer`
    // ("anchored": the owner; "uncertain": the origin's own device, with a previous anchor).
    sync::CanonicalMap clockProof(int origin, int issuer, std::uint64_t baseMs,
                                  const QString& quality,
                                  const std::optional<QString>& previous = std::nullopt) const;
    // A dataset certificate {"replacement", "signature", "commit"} proposed by the member.
    sync::CanonicalMap certificate(int issuer, const sync::CanonicalMap& replacement) const;
    // A "checkpoint" wire message from the member, signed over the message without the body's
    // "signature", as canonical bytes.
    QByteArray checkpoint(int member, const sync::CanonicalList& applied,
                          const sync::CanonicalList& staged) const;

    QString currentMembership() override;
    QSet<QString> activePeers() override;
    void requireCurrentDataset(const QString& generation) override;
    void verifyClock(const sync::CanonicalMap& clock) override;
    void verifyClockProof(const sync::CanonicalMap& proof) override;
    void verifyCheckpoint(const QString& peer, const QByteArray& message) override;
    void verifyOperation(const sync::CanonicalMap& signedOperation) override;
    void verifyDatasetOperation(const sync::CanonicalMap& certificate,
                                const sync::CanonicalMap& signedOperation) override;
    QString verifyReplacement(const sync::CanonicalMap& certificate) override;

private:
    void install(QList<TrustMember> members, std::uint64_t epoch, const QString& previous);
    std::optional<TrustMembership> known(const QString& digest) const;
    void checkOperation(const sync::CanonicalMap& signedOperation, bool inDataset);

    mutable std::mutex mutex_;
    QString environment_;
    QHash<QString, TrustMembership> memberships_;
    QString current_;
    std::uint64_t epoch_ = 0;
    QSet<QString> peers_;
    std::function<void()> duringVerification_;
    bool enrolled_ = true;
    std::optional<QString> currentDataset_;
};

// The anchor digest of a proof (content digest "clock_anchor" of its anchor).
QString anchorOf(const sync::CanonicalMap& proof);
// A clock reading under the proof, of the proof's quality.
sync::CanonicalMap clockUnder(const sync::CanonicalMap& proof, std::uint64_t millis,
                              std::uint64_t counter = 0);

// The origin clock of one member. Member 0 (the owner) anchors its own first clock; any other
// member needs a calibration first ("clock_calibration_required"). Each reading is one
// millisecond after the previous one and never below the anchor's base.
class TestOriginClock final : public OriginSyncClock {
public:
    TestOriginClock(std::shared_ptr<TestTrustAuthority> authority, int member,
                    std::uint64_t baseMs = 1'000'000);

    void calibrate(sync::CanonicalMap proof);
    // The proof the next readings rest on (none before the first).
    std::optional<sync::CanonicalMap> proof() const;
    // Every later call fails with the code.
    void setFailure(std::optional<QString> code);

    ClockCommit next(const std::optional<sync::CanonicalMap>& clock,
                     const std::optional<sync::CanonicalMap>& continuity) override;

private:
    std::shared_ptr<TestTrustAuthority> authority_;
    int member_;
    std::uint64_t baseMs_;
    mutable std::mutex mutex_;
    std::optional<sync::CanonicalMap> proof_;
    std::optional<QString> failure_;
};

// Blob files named by their SHA-256 in a directory; a file counts only when its bytes hash to its
// name.
class TestBlobFiles final : public VerifiedBlobFiles {
public:
    explicit TestBlobFiles(QString directory);

    // Writes the bytes and returns their hash.
    QString put(const QByteArray& bytes);
    QString path(const QString& hash) const;

    bool hasVerifiedBytes(const QString& hash) override;

private:
    QString directory_;
};

}  // namespace corvel::data::testing
