#pragma once

#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel::workflows {
class DatasetCommitVerifier;
struct VerifiedDatasetCommit;
}  // namespace corvel::workflows

namespace brimwell::desktop::trust {
class TrustRepository;
struct TrustSnapshot;
}  // namespace brimwell::desktop::trust

namespace brimwell::desktop::sessions {

// The baseline a dataset proposal's issuer built: its signed operations in
// sequence order and the clock calibrations they rely on.
struct ProposedDatasetBaseline {
    QList<corvel::sync::CanonicalMap> operations;
    QList<corvel::sync::CanonicalMap> clocks;

    // {"operations": the "signed_operation" digests in order, "clocks": the
    // "clock_calibration" digests sorted}.
    corvel::sync::CanonicalMap manifest() const;
};

// Whether a signed sync record may be believed: checked against the membership
// it was made under and the current membership of this desktop, with the
// member's key. Keeps no state: every call reads the trust state afresh, and the
// operation and baseline checks read it again at the end ("trust_changed" when
// the membership moved meanwhile). Refusals are thrown as sync::SyncFailure,
// malformed records as sync::ProtocolFormatError.
class TrustSyncAuthority final : public corvel::data::TrustSyncAuthority {
public:
    // Fails (throws sync::SyncFailure) when the dataset is not the one the peer
    // group currently holds.
    using DatasetGuard = std::function<void(const QString& dataset)>;

    // The signer signs as the repository's identity; the verifier is the dataset
    // commit verifier over the trust group identity of the same repository.
    TrustSyncAuthority(std::shared_ptr<trust::TrustRepository> repository,
                       std::shared_ptr<corvel::data::SyncProofSigner> signer,
                       std::shared_ptr<corvel::workflows::DatasetCommitVerifier> verifier,
                       DatasetGuard guard = {});
    ~TrustSyncAuthority() override;

    QString currentMembership() override;
    QSet<QString> activePeers() override;
    void requireCurrentDataset(const QString& dataset) override;
    void verifyClock(const corvel::sync::CanonicalMap& clock) override;
    void verifyClockProof(const corvel::sync::CanonicalMap& calibration) override;
    void verifyCheckpoint(const QString& sender, const QByteArray& message) override;
    void verifyOperation(const corvel::sync::CanonicalMap& signedOperation) override;
    void verifyDatasetOperation(const corvel::sync::CanonicalMap& certificate,
                                const corvel::sync::CanonicalMap& signedOperation) override;
    QString verifyReplacement(const corvel::sync::CanonicalMap& certificate) override;
    // A proposal {"replacement", "signature", "baseline_sha256", "baseline"} with
    // the baseline its issuer built for it.
    void verifyProposedBaseline(const corvel::sync::CanonicalMap& proposal,
                                const ProposedDatasetBaseline& baseline);
    // This desktop's signature over an outgoing checkpoint message.
    QString sign(const corvel::sync::CanonicalMap& checkpoint);

private:
    trust::TrustSnapshot current();
    void verifySignedOperation(const corvel::sync::CanonicalMap& signedOperation,
                               const corvel::workflows::VerifiedDatasetCommit* commit);

    std::shared_ptr<trust::TrustRepository> repository_;
    std::shared_ptr<corvel::data::SyncProofSigner> signer_;
    std::shared_ptr<corvel::workflows::DatasetCommitVerifier> verifier_;
    DatasetGuard guard_;
};

}  // namespace brimwell::desktop::sessions
