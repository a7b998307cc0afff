// The signatures TrustRepository makes by purpose, how it judges a peer, and
// how it takes a longer membership chain.
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/secret_wipe.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_base/crypto/base64url.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/reconcile/dataset_replacement.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace brimwell::desktop::trust {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

namespace {

bool proofIsActive(const VerifiedMembership& membership, const QString& device) {
    const CanonicalMap* member = membership.member(device);
    return member != nullptr && canonicalText(*member, "state") == u"active";
}

// Who signs and under which membership: what every sync proof must name.
struct ProofSigner {
    QString device;
    QString origin;
    const VerifiedMembership& membership;
};

// The rules of one sync purpose; a broken rule is "wrong_authority", a
// message that fails its own checks keeps the protocol failure.
CheckedTrustResult<void> proofRequireSyncPurpose(const QString& purpose,
                                                 const CanonicalMap& message,
                                                 const ProofSigner& signer) {
    const auto wrongAuthority = [] { return trustFailure("wrong_authority"); };
    const QString& digest = signer.membership.digest();
    if (purpose == u"operation") {
        BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"operation", message));
        if (canonicalText(message, "origin") != signer.origin ||
            canonicalText(message, "membership") != digest) {
            return wrongAuthority();
        }
        return {};
    }
    if (purpose == u"clock_anchor") {
        BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"clock_anchor", message));
        // The desktop never anchors a clock: it asks the owner for that.
        if (canonicalText(message, "issuer") != signer.device ||
            canonicalText(message, "origin") != signer.origin ||
            canonicalText(message, "membership") != digest ||
            canonicalText(message, "quality") != u"uncertain" ||
            message.value(QStringLiteral("previous")).isNull()) {
            return wrongAuthority();
        }
        return {};
    }
    if (purpose == u"checkpoint") {
        const CanonicalValue bodyValue = message.value(QStringLiteral("body"));
        const CanonicalMap* body = bodyValue.toObject();
        if (canonicalText(message, "kind") != u"checkpoint" ||
            canonicalText(message, "sender") != signer.device || body == nullptr ||
            canonicalText(*body, "membership_hash") != digest ||
            body->contains(QStringLiteral("signature"))) {
            return wrongAuthority();
        }
        return {};
    }
    static const QStringList consensus{
        QStringLiteral("group_vote"),      QStringLiteral("group_seal"),
        QStringLiteral("peer_route"),      QStringLiteral("dataset_state"),
        QStringLiteral("dataset_promise"), QStringLiteral("dataset_accept"),
        QStringLiteral("dataset_proposal")};
    if (!consensus.contains(purpose)) {
        return trustFailure("purpose_not_allowed");
    }
    BRIMWELL_TRUST_TRY(corvel::sync::canonicalBytes(message));
    if (canonicalText(message, "issuer") != signer.device) {
        return wrongAuthority();
    }
    if (purpose == u"dataset_proposal") {
        const auto replacement =
            corvel::sync::DatasetReplacement::create(message.value(QStringLiteral("replacement")));
        BRIMWELL_TRUST_TRY(replacement);
        if (replacement->issuer() != signer.device || replacement->membership() != digest ||
            replacement->environment() != canonicalText(message, "environment") ||
            replacement->channel() != canonicalText(message, "channel")) {
            return wrongAuthority();
        }
    }
    return {};
}

}  // namespace

CheckedTrustResult<QString> TrustRepository::signWithIdentity(const VaultRead& vault,
                                                              const QString& purpose,
                                                              const CanonicalMap& message) {
    const CanonicalMap identity = canonicalObject(vault.document, "identity");
    auto seed = corvel::sync::tokenBytes(identity.value(QStringLiteral("seed")), 32);
    if (!seed) {
        return trustFailure("store_corrupt");
    }
    const WipeOnExit wipeSeed(*seed);
    auto signature = crypto_->sign(*seed, purpose, message);
    if (!signature) {
        if (signature.error().kind == DeviceCryptoFailure::Kind::protocol) {
            return std::unexpected(corvel::sync::ProtocolFormatError{signature.error().code});
        }
        return std::unexpected(TrustFailure{signature.error().code});
    }
    // No signature leaves for an identity or membership that was replaced meanwhile.
    auto again = store_->read();
    BRIMWELL_TRUST_TRY(again);
    const bool unchanged = *again && (*again)->use([&](QByteArrayView now) {
        return vault.bytes.use([&](QByteArrayView before) { return now == before; });
    });
    if (!unchanged) {
        return trustFailure("concurrent_trust_change");
    }
    return std::move(*signature);
}

CheckedTrustResult<QString> TrustRepository::signIdentityProof(const QString& purpose,
                                                               const CanonicalMap& message) {
    static const QStringList allowed{
        QStringLiteral("invitation"), QStringLiteral("pairing_transcript"), QStringLiteral("hello"),
        QStringLiteral("session_endpoint"), QStringLiteral("connection_health")};
    if (!allowed.contains(purpose)) {
        return trustFailure("purpose_not_allowed");
    }
    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    return signWithIdentity(*vault, purpose, message);
}

CheckedTrustResult<QString> TrustRepository::signSyncProof(const QString& purpose,
                                                           const CanonicalMap& message) {
    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    const CanonicalMap identity = canonicalObject(vault->document, "identity");
    const QString device = canonicalText(identity, "device");
    if (!vault->membership || !proofIsActive(*vault->membership, device)) {
        return trustFailure("enrollment_required");
    }
    const ProofSigner signer{device, canonicalText(identity, "origin"), *vault->membership};
    BRIMWELL_TRUST_TRY(proofRequireSyncPurpose(purpose, message, signer));
    if (canonicalText(message, "environment") != vault->membership->environment() ||
        canonicalText(message, "channel") != u"production") {
        return trustFailure("wrong_authority");
    }
    return signWithIdentity(*vault, purpose, message);
}

TrustResult<CanonicalMap> TrustRepository::requirePeer(const QString& device,
                                                       const QString& publicKey) {
    auto current = snapshot();
    BRIMWELL_TRUST_TRY(current);
    const CanonicalMap* member =
        current->membership ? current->membership->member(device) : nullptr;
    if (!current->locallyAdmitted() || device == current->identity.device || member == nullptr ||
        canonicalText(*member, "state") != u"active" ||
        canonicalText(*member, "public_key") != publicKey) {
        return trustFailure("peer_not_trusted");
    }
    return *member;
}

TrustResult<bool> TrustRepository::verifyPeer(const QString& device, const QString& publicKey,
                                              const QString& purpose, const CanonicalMap& message,
                                              const QString& signature) {
    BRIMWELL_TRUST_TRY(requirePeer(device, publicKey));
    if (!crypto_->verify(publicKey, purpose, message, signature)) {
        return false;
    }
    // The trust state may have changed while the signature was checked.
    BRIMWELL_TRUST_TRY(requirePeer(device, publicKey));
    return true;
}

TrustResult<std::pair<TrustRepository::VaultRead, VerifiedMembership>>
TrustRepository::extendMembership(const QList<QByteArray>& chain) {
    auto frozen = freezeMembershipChain(chain);
    BRIMWELL_TRUST_TRY(frozen);
    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    if (!vault->membership) {
        return trustFailure("enrollment_required");
    }
    auto membership = verifier_->verify(*frozen, vault->membership->environment(),
                                        canonicalText(vault->document, "owner_key"));
    BRIMWELL_TRUST_TRY(membership);
    BRIMWELL_TRUST_TRY(requireMembershipExtension(vault->membership.get(), *membership));
    return std::pair<VaultRead, VerifiedMembership>(std::move(*vault), std::move(*membership));
}

TrustResult<VerifiedMembership> TrustRepository::previewMembership(const QList<QByteArray>& chain) {
    auto extended = extendMembership(chain);
    BRIMWELL_TRUST_TRY(extended);
    return std::move(extended->second);
}

TrustResult<void> TrustRepository::applyMembership(const QList<QByteArray>& chain) {
    auto extended = extendMembership(chain);
    BRIMWELL_TRUST_TRY(extended);
    VaultRead& vault = extended->first;
    const VerifiedMembership& membership = extended->second;
    if (membership.digest() == vault.membership->digest()) {
        return {};
    }
    CanonicalList texts;
    for (const QByteArray& element : membership.chain()) {
        texts.append(QString::fromLatin1(corvel::base::encodeBase64Url(element)));
    }
    vault.document.insert(QStringLiteral("chain"), texts);
    const CanonicalValue labelsValue = vault.document.value(QStringLiteral("labels"));
    if (const CanonicalMap* labels = labelsValue.toObject()) {
        CanonicalMap kept;
        for (const auto& [device, label] : labels->members()) {
            if (proofIsActive(membership, device)) {
                kept.insert(device, label);
            }
        }
        vault.document.insert(QStringLiteral("labels"), kept);
    }
    return vault.bytes.use(
        [&](QByteArrayView bytes) { return write(bytes, std::move(vault.document)); });
}

}  // namespace brimwell::desktop::trust
