// Local reset, waiting retirement requests and connection labels of
// TrustRepository.
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/desktop_retirement.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/native_secure_trust_store.h"
#include "brimwell_desktop/trust/secret_wipe.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "brimwell_desktop/trust/trust_repository_validated.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace brimwell::desktop::trust {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

namespace {

constexpr qsizetype resetMaxRetirements = 8;
constexpr qsizetype resetMaxRoutes = 8;

bool resetIsActive(const VerifiedMembership& membership, const QString& device) {
    const CanonicalMap* member = membership.member(device);
    return member != nullptr && canonicalText(*member, "state") == u"active";
}

}  // namespace

CheckedTrustResult<void> TrustRepository::beginLocalReset(const LocalResetReview& review) {
    auto vault = read(true);
    BRIMWELL_TRUST_TRY(vault);
    CanonicalMap& document = vault->document;
    if (document.contains(QStringLiteral("reset"))) {
        return {};
    }
    if (!vault->membership) {
        return trustFailure("enrollment_required");
    }
    const VerifiedMembership& membership = *vault->membership;
    const CanonicalValue identityValue = document.value(QStringLiteral("identity"));
    const CanonicalMap& identity = *identityValue.toObject();
    const QString device = canonicalText(identity, "device");
    if ((review.expectedDevice && *review.expectedDevice != device) ||
        (review.expectedEnvironment && *review.expectedEnvironment != membership.environment()) ||
        (review.expectedMembership && *review.expectedMembership != membership.digest())) {
        return trustFailure("stale_reset_review");
    }
    if (review.ownerRoutes) {
        CanonicalList retirements = canonicalList(document, "retirements");
        if (retirements.size() >= resetMaxRetirements ||
            review.ownerRoutes->size() > resetMaxRoutes) {
            return trustFailure("retirement_capacity");
        }
        for (const CanonicalValue& route : *review.ownerRoutes) {
            BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"endpoint", route));
        }
        const CanonicalMap body =
            retirementBody(device, membership.environment(), membership.owner(), randomTrustId());
        auto seed = corvel::sync::tokenBytes(identity.value(QStringLiteral("seed")), 32);
        if (!seed) {
            return trustFailure("store_corrupt");
        }
        const WipeOnExit wipeSeed(*seed);
        const auto signature = crypto_->sign(*seed, u"desktop_retirement", body);
        if (!signature) {
            return std::unexpected(TrustFailure{signature.error().code});
        }
        retirements.append(CanonicalMap{
            {QStringLiteral("owner_key"), document.value(QStringLiteral("owner_key"))},
            {QStringLiteral("request"), CanonicalMap{{QStringLiteral("body"), body},
                                                     {QStringLiteral("signature"), *signature}}},
            {QStringLiteral("routes"), *review.ownerRoutes}});
        document.insert(QStringLiteral("retirements"), retirements);
    }
    document.insert(QStringLiteral("reset"), true);
    return vault->bytes.use(
        [&](QByteArrayView bytes) { return write(bytes, std::move(document)); });
}

TrustResult<void> TrustRepository::finishLocalReset() {
    auto vault = read(true);
    BRIMWELL_TRUST_TRY(vault);
    if (!vault->document.contains(QStringLiteral("reset"))) {
        return trustFailure("reset_not_pending");
    }
    auto* keychain = dynamic_cast<NativeSecureTrustStore*>(store_.get());
    if (keychain == nullptr) {
        return trustFailure("reset_storage_unavailable");
    }
    BRIMWELL_TRUST_TRY(
        vault->bytes.use([&](QByteArrayView bytes) { return keychain->clearRelated(bytes); }));
    auto identity = newIdentity();
    BRIMWELL_TRUST_TRY(identity);
    CanonicalMap fresh{{QStringLiteral("candidate"), CanonicalValue()},
                       {QStringLiteral("chain"), CanonicalList{}},
                       {QStringLiteral("channel"), QStringLiteral("production")},
                       {QStringLiteral("environment"), CanonicalValue()},
                       {QStringLiteral("identity"), *identity},
                       {QStringLiteral("owner_key"), CanonicalValue()},
                       {QStringLiteral("pending"), CanonicalValue()},
                       {QStringLiteral("receipt"), CanonicalValue()},
                       {QStringLiteral("retired"), CanonicalList{}},
                       {QStringLiteral("sample_mode"), true},
                       {QStringLiteral("version"), QStringLiteral("1")}};
    if (const CanonicalValue* retirements = vault->document.find(QStringLiteral("retirements"))) {
        fresh.insert(QStringLiteral("retirements"), *retirements);
    }
    return vault->bytes.use([&](QByteArrayView bytes) { return write(bytes, std::move(fresh)); });
}

TrustResult<bool> TrustRepository::hasPendingReset() {
    if (closed_) {
        return trustFailure("repository_closed");
    }
    auto stored = store_->read();
    BRIMWELL_TRUST_TRY(stored);
    if (!*stored) {
        return false;
    }
    auto vault = read(true, false);
    BRIMWELL_TRUST_TRY(vault);
    return vault->validated->reset;
}

TrustResult<QList<CanonicalMap>> TrustRepository::pendingRetirements() {
    if (closed_) {
        return trustFailure("repository_closed");
    }
    auto stored = store_->read();
    BRIMWELL_TRUST_TRY(stored);
    QList<CanonicalMap> entries;
    if (!*stored) {
        return entries;
    }
    auto vault = read(true);
    BRIMWELL_TRUST_TRY(vault);
    for (const CanonicalValue& entry : canonicalList(vault->document, "retirements")) {
        entries.append(*entry.toObject());
    }
    return entries;
}

CheckedTrustResult<void> TrustRepository::confirmRetirement(const CanonicalMap& request,
                                                            const CanonicalMap& receipt) {
    auto vault = read(true);
    BRIMWELL_TRUST_TRY(vault);
    const auto digest = corvel::sync::contentDigest(u"desktop_retirement", request);
    BRIMWELL_TRUST_TRY(digest);
    CanonicalList retirements = canonicalList(vault->document, "retirements");
    for (qsizetype index = 0; index < retirements.size(); ++index) {
        const CanonicalMap& entry = *retirements[index].toObject();
        const auto stored = corvel::sync::contentDigest(u"desktop_retirement",
                                                        entry.value(QStringLiteral("request")));
        if (!stored || *stored != *digest) {
            continue;
        }
        BRIMWELL_TRUST_TRY(
            verifyRetirementReceipt(*crypto_, canonicalText(entry, "owner_key"), request, receipt));
        retirements.removeAt(index);
        vault->document.insert(QStringLiteral("retirements"), retirements);
        return vault->bytes.use(
            [&](QByteArrayView bytes) { return write(bytes, std::move(vault->document)); });
    }
    return {};
}

TrustResult<QMap<QString, QString>> TrustRepository::connectionLabels() {
    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    QMap<QString, QString> labels;
    const CanonicalValue stored = vault->document.value(QStringLiteral("labels"));
    if (const CanonicalMap* map = stored.toObject()) {
        for (const auto& [device, label] : map->members()) {
            labels.insert(device, *label.toString());
        }
    }
    return labels;
}

TrustResult<void> TrustRepository::nameConnection(const QString& device, const QString& label) {
    const QString trimmed = label.trimmed();
    BRIMWELL_TRUST_TRY(validateTrustLabel(trimmed));
    auto vault = read();
    BRIMWELL_TRUST_TRY(vault);
    if (!vault->membership || !resetIsActive(*vault->membership, device)) {
        return trustFailure("peer_not_trusted");
    }
    CanonicalMap labels;
    const CanonicalValue stored = vault->document.value(QStringLiteral("labels"));
    if (const CanonicalMap* map = stored.toObject()) {
        for (const auto& [named, text] : map->members()) {
            if (resetIsActive(*vault->membership, named)) {
                labels.insert(named, text);
            }
        }
    }
    labels.insert(device, trimmed);
    vault->document.insert(QStringLiteral("labels"), labels);
    return vault->bytes.use(
        [&](QByteArrayView bytes) { return write(bytes, std::move(vault->document)); });
}

}  // namespace brimwell::desktop::trust
