// The enrollment operations of TrustRepository: the first identity, and an
// attempt opened for one phone and transcript, then confirmed or given up.
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_base/crypto/base64url.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace brimwell::desktop::trust {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

namespace {

constexpr std::uint64_t enrollmentWindowMs = 300000;
constexpr qsizetype enrollmentMaxRetired = 8;

CanonicalList enrollmentChainTexts(const QList<QByteArray>& chain) {
    CanonicalList texts;
    for (const QByteArray& element : chain) {
        texts.append(QString::fromLatin1(corvel::base::encodeBase64Url(element)));
    }
    return texts;
}

// The attempt's window holds `now`: from "issued_ms" up to, not including, "expires_ms".
bool enrollmentInWindow(const CanonicalMap& pending, qint64 now) {
    const auto issued = corvel::sync::unsignedDecimal(pending.value(QStringLiteral("issued_ms")));
    const auto expires = corvel::sync::unsignedDecimal(pending.value(QStringLiteral("expires_ms")));
    return issued && expires && now >= 0 && static_cast<std::uint64_t>(now) >= *issued &&
           static_cast<std::uint64_t>(now) < *expires;
}

// The digest of the record of a chain's last element, when it has one.
std::optional<QString> enrollmentLastDigest(const QList<QByteArray>& chain) {
    const auto decoded = corvel::sync::decodeCanonical(chain.last());
    const CanonicalMap* element = decoded ? decoded->toObject() : nullptr;
    if (element == nullptr) {
        return std::nullopt;
    }
    const auto digest =
        corvel::sync::contentDigest(u"membership", element->value(QStringLiteral("record")));
    return digest ? std::optional<QString>(*digest) : std::nullopt;
}

}  // namespace

TrustResult<CanonicalMap> TrustRepository::newIdentity() const {
    auto seed = crypto_->createSeed();
    if (!seed) {
        return trustFailure("identity_unavailable");
    }
    // The seed's buffer wipes itself when it goes out of scope, on every path.
    const auto publicKey =
        seed->use([&](QByteArrayView bytes) { return crypto_->publicKey(bytes); });
    const QString seedText = seed->use([](QByteArrayView bytes) { return encodeKey(bytes); });
    if (!publicKey) {
        return trustFailure("identity_unavailable");
    }
    const auto device = DeviceCrypto::deviceId(*publicKey);
    if (!device) {
        return trustFailure("identity_unavailable");
    }
    return CanonicalMap{{QStringLiteral("device"), *device},
                        {QStringLiteral("origin"), randomTrustId()},
                        {QStringLiteral("public_key"), *publicKey},
                        {QStringLiteral("seed"), seedText}};
}

TrustResult<DeviceIdentity> TrustRepository::createIdentity() {
    if (closed_) {
        return trustFailure("repository_closed");
    }
    auto stored = store_->read();
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!*stored) {
        auto identity = newIdentity();
        if (!identity) {
            return std::unexpected(identity.error());
        }
        const CanonicalMap document{{QStringLiteral("candidate"), CanonicalValue()},
                                    {QStringLiteral("chain"), CanonicalList{}},
                                    {QStringLiteral("channel"), QStringLiteral("production")},
                                    {QStringLiteral("environment"), CanonicalValue()},
                                    {QStringLiteral("identity"), *identity},
                                    {QStringLiteral("owner_key"), CanonicalValue()},
                                    {QStringLiteral("pending"), CanonicalValue()},
                                    {QStringLiteral("receipt"), CanonicalValue()},
                                    {QStringLiteral("retired"), CanonicalList{}},
                                    {QStringLiteral("version"), QStringLiteral("1")}};
        auto written = write(std::nullopt, document);
        // Another caller created the vault first: its identity is the one.
        if (!written && written.error().code != u"concurrent_trust_change") {
            return std::unexpected(written.error());
        }
    }
    auto current = snapshot();
    if (!current) {
        return std::unexpected(current.error());
    }
    return current->identity;
}

CheckedTrustResult<QString> TrustRepository::beginEnrollment(const QString& phoneKey,
                                                             const CanonicalMap& transcript) {
    const auto frozen = corvel::sync::freezeCanonical(transcript);
    BRIMWELL_TRUST_TRY(frozen);
    BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"pairing_transcript", *frozen));
    BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"key", phoneKey));
    const CanonicalMap& copy = *frozen->toObject();

    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    CanonicalMap& document = vault->document;
    const CanonicalMap identity = canonicalObject(document, "identity");
    const auto phone = DeviceCrypto::deviceId(phoneKey);
    if (canonicalText(copy, "channel") != u"production" || !phone ||
        canonicalText(copy, "phone") != *phone ||
        canonicalText(copy, "desktop") != canonicalText(identity, "device")) {
        return trustFailure("wrong_enrollment_scope");
    }
    const CanonicalValue environment = document.value(QStringLiteral("environment"));
    if (!environment.isNull() &&
        (copy.value(QStringLiteral("environment")) != environment ||
         document.value(QStringLiteral("owner_key")) != CanonicalValue(phoneKey))) {
        return trustFailure("wrong_enrollment_scope");
    }
    const QString token = randomTrustId();
    const qint64 now = nowMs_();
    const CanonicalValue pending = document.value(QStringLiteral("pending"));
    if (const CanonicalMap* running = pending.toObject()) {
        const auto expires =
            corvel::sync::unsignedDecimal(running->value(QStringLiteral("expires_ms")));
        if (expires && now >= 0 && static_cast<std::uint64_t>(now) < *expires) {
            return trustFailure("enrollment_busy");
        }
    }
    const auto digest = corvel::sync::contentDigest(u"pairing_transcript", copy);
    BRIMWELL_TRUST_TRY(digest);
    document.insert(
        QStringLiteral("pending"),
        CanonicalMap{{QStringLiteral("environment"), copy.value(QStringLiteral("environment"))},
                     {QStringLiteral("expires_ms"),
                      QString::number(static_cast<std::uint64_t>(now) + enrollmentWindowMs)},
                     {QStringLiteral("issued_ms"), QString::number(now)},
                     {QStringLiteral("owner_key"), phoneKey},
                     {QStringLiteral("rotate"), false},
                     {QStringLiteral("token"), token},
                     {QStringLiteral("transcript"), *digest}});
    BRIMWELL_TRUST_TRY(
        vault->bytes.use([&](QByteArrayView bytes) { return write(bytes, std::move(document)); }));
    return token;
}

TrustResult<QString> TrustRepository::confirmEnrollment(const std::function<bool()>& stillCurrent,
                                                        const QList<QByteArray>& chain,
                                                        const QString& token,
                                                        const QString& transcriptDigest) {
    auto frozen = freezeMembershipChain(chain);
    BRIMWELL_TRUST_TRY(frozen);
    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    CanonicalMap& document = vault->document;
    const CanonicalValue pendingValue = document.value(QStringLiteral("pending"));
    const CanonicalMap* pending = pendingValue.toObject();
    if (pending == nullptr) {
        // A repeat of the last confirmation answers what it answered.
        const CanonicalMap receipt = canonicalObject(document, "receipt");
        const std::optional<QString> last = enrollmentLastDigest(*frozen);
        if (!receipt.isEmpty() && canonicalText(receipt, "token") == token &&
            canonicalText(receipt, "transcript") == transcriptDigest && last &&
            *last == canonicalText(receipt, "membership") &&
            document.value(QStringLiteral("chain")) ==
                CanonicalValue(enrollmentChainTexts(*frozen))) {
            return *last;
        }
        return trustFailure("no_pending_enrollment");
    }
    if (canonicalText(*pending, "token") != token ||
        canonicalText(*pending, "transcript") != transcriptDigest ||
        !enrollmentInWindow(*pending, nowMs_())) {
        return trustFailure("enrollment_expired_or_mismatched");
    }
    auto membership = verifier_->verify(*frozen, canonicalText(*pending, "environment"),
                                        canonicalText(*pending, "owner_key"));
    BRIMWELL_TRUST_TRY(membership);
    BRIMWELL_TRUST_TRY(requireMembershipExtension(vault->membership.get(), *membership));

    const bool rotate = pending->value(QStringLiteral("rotate")) == CanonicalValue(true);
    const CanonicalMap identity = canonicalObject(document, "identity");
    const CanonicalMap admitted = rotate ? canonicalObject(document, "candidate") : identity;
    const CanonicalMap* member = membership->member(canonicalText(admitted, "device"));
    if (member == nullptr || canonicalText(*member, "state") != u"active" ||
        canonicalText(*member, "role") != u"replica" ||
        canonicalText(*member, "origin") != canonicalText(admitted, "origin") ||
        canonicalText(*member, "public_key") != canonicalText(admitted, "public_key")) {
        return trustFailure("desktop_not_admitted");
    }
    if (rotate) {
        const CanonicalMap* current = membership->member(canonicalText(identity, "device"));
        if (current == nullptr || canonicalText(*current, "state") != u"revoked") {
            return trustFailure("rotation_requires_revocation");
        }
        const CanonicalValue retiredValue = document.value(QStringLiteral("retired"));
        CanonicalList retired = retiredValue.toArray() ? *retiredValue.toArray() : CanonicalList{};
        // The vault keeps at most eight retired identities.
        if (retired.size() >= enrollmentMaxRetired) {
            return trustFailure("trust_capacity");
        }
        retired.append(identity);
        document.insert(QStringLiteral("retired"), retired);
        document.insert(QStringLiteral("identity"), admitted);
        document.insert(QStringLiteral("candidate"), CanonicalValue());
    }
    document.insert(QStringLiteral("environment"), membership->environment());
    document.insert(QStringLiteral("owner_key"), pending->value(QStringLiteral("owner_key")));
    document.insert(QStringLiteral("chain"), enrollmentChainTexts(*frozen));
    document.insert(QStringLiteral("receipt"),
                    CanonicalMap{{QStringLiteral("membership"), membership->digest()},
                                 {QStringLiteral("token"), token},
                                 {QStringLiteral("transcript"), transcriptDigest}});
    const CanonicalMap window = *pending;
    document.insert(QStringLiteral("pending"), CanonicalValue());
    document.remove(QStringLiteral("sample_mode"));
    if (!enrollmentInWindow(window, nowMs_())) {
        return trustFailure("enrollment_expired_or_mismatched");
    }
    if (!stillCurrent || !stillCurrent()) {
        return trustFailure("enrollment_cancelled");
    }
    const QString digest = membership->digest();
    BRIMWELL_TRUST_TRY(
        vault->bytes.use([&](QByteArrayView bytes) { return write(bytes, std::move(document)); }));
    return digest;
}

TrustResult<void> TrustRepository::cancelEnrollment(const QString& token) {
    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    CanonicalMap& document = vault->document;
    const CanonicalMap pending = canonicalObject(document, "pending");
    if (pending.isEmpty() || canonicalText(pending, "token") != token) {
        return {};
    }
    document.insert(QStringLiteral("pending"), CanonicalValue());
    document.insert(QStringLiteral("candidate"), CanonicalValue());
    return vault->bytes.use(
        [&](QByteArrayView bytes) { return write(bytes, std::move(document)); });
}

}  // namespace brimwell::desktop::trust
