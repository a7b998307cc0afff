#include "brimwell_desktop/trust/trust_repository.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"

#include "brimwell_desktop/trust/desktop_retirement.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/secret_wipe.h"
#include "brimwell_desktop/trust/trust_repository_validated.h"
#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QDateTime>
#include <QSet>

namespace brimwell::desktop::trust {

using corvel::domain::SecretBytes;
using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

namespace {

constexpr int trustVaultMaxListed = 8;
constexpr int trustVaultMaxLabels = 32;
constexpr int trustLabelMaxUnits = 80;
constexpr std::uint64_t trustPendingMaxWindowMs = 300000;

// The content digest of purpose "validated_trust_store" over the document.
// The stored bytes are canonical (a document whose bytes are not never passes
// the read), so they are the canonical bytes of the map and are hashed as they
// are, without decoding them again.
QString trustVaultDigest(QByteArrayView bytes) {
    corvel::base::Sha256 sha;
    sha.update("brimwell-sync/1/validated_trust_store\n");
    sha.update(bytes);
    return corvel::base::toLowerHex(sha.finish());
}

TrustResult<void> trustCorrupt() {
    return trustFailure("store_corrupt");
}

bool trustIsWire(QStringView type, const CanonicalValue& value) {
    return corvel::sync::validateWireType(type, value).has_value();
}

DeviceIdentity trustPublic(const CanonicalMap& identity) {
    return DeviceIdentity{canonicalText(identity, "device"), canonicalText(identity, "public_key"),
                          canonicalText(identity, "origin")};
}

TrustResult<void> trustValidateRetirements(const CanonicalValue& value) {
    if (value.isNull()) {
        return {};
    }
    const CanonicalList* entries = value.toArray();
    if (entries == nullptr || entries->size() > trustVaultMaxListed) {
        return trustCorrupt();
    }
    for (const CanonicalValue& entryValue : *entries) {
        const CanonicalMap* entry = entryValue.toObject();
        if (entry == nullptr || !corvel::sync::exactKeys(*entry, u"request owner_key routes")) {
            return trustCorrupt();
        }
        const CanonicalValue request = entry->value(QStringLiteral("request"));
        if (!request.isObject()) {
            return trustCorrupt();
        }
        const auto body = validateRetirement(request);
        if (!body) {
            if (const auto* failure = std::get_if<TrustFailure>(&body.error())) {
                return std::unexpected(*failure);
            }
            return trustCorrupt();
        }
        const CanonicalValue ownerKey = entry->value(QStringLiteral("owner_key"));
        if (!trustIsWire(u"key", ownerKey)) {
            return trustCorrupt();
        }
        const auto ownerDevice = DeviceCrypto::deviceId(*ownerKey.toString());
        if (!ownerDevice || *ownerDevice != canonicalText(*body, "owner")) {
            return trustCorrupt();
        }
        const CanonicalValue routesValue = entry->value(QStringLiteral("routes"));
        const CanonicalList* routes = routesValue.toArray();
        if (routes == nullptr || routes->size() > trustVaultMaxListed) {
            return trustCorrupt();
        }
        for (const CanonicalValue& route : *routes) {
            if (!trustIsWire(u"endpoint", route)) {
                return trustCorrupt();
            }
        }
    }
    return {};
}

TrustResult<void> trustValidateLabels(const CanonicalValue& value) {
    if (value.isNull()) {
        return {};
    }
    const CanonicalMap* labels = value.toObject();
    if (labels == nullptr || labels->size() > trustVaultMaxLabels) {
        return trustCorrupt();
    }
    for (const auto& [device, label] : labels->members()) {
        if (!trustIsWire(u"hex", device)) {
            return trustCorrupt();
        }
        if (auto checked = validateTrustLabel(label); !checked) {
            return checked;
        }
    }
    return {};
}

TrustResult<void> trustValidatePending(const CanonicalValue& value, bool hasCandidate) {
    if (value.isNull()) {
        return {};
    }
    const CanonicalMap* pending = value.toObject();
    if (pending == nullptr ||
        !corvel::sync::exactKeys(
            *pending, u"token environment owner_key transcript rotate issued_ms expires_ms")) {
        return trustCorrupt();
    }
    for (const char* key : {"token", "environment", "transcript"}) {
        if (!trustIsWire(u"hex", pending->value(QString::fromLatin1(key)))) {
            return trustCorrupt();
        }
    }
    const CanonicalValue rotate = pending->value(QStringLiteral("rotate"));
    const auto issued = corvel::sync::unsignedDecimal(pending->value(QStringLiteral("issued_ms")));
    const auto expires =
        corvel::sync::unsignedDecimal(pending->value(QStringLiteral("expires_ms")));
    if (!trustIsWire(u"key", pending->value(QStringLiteral("owner_key"))) || !rotate.isBool() ||
        !issued || !expires || *expires <= *issued ||
        *expires - *issued > trustPendingMaxWindowMs ||
        (rotate == CanonicalValue(true) && !hasCandidate)) {
        return trustCorrupt();
    }
    return {};
}

TrustResult<void> trustValidateReceipt(const CanonicalValue& value) {
    if (value.isNull()) {
        return {};
    }
    const CanonicalMap* receipt = value.toObject();
    if (receipt == nullptr || !corvel::sync::exactKeys(*receipt, u"token transcript membership")) {
        return trustCorrupt();
    }
    for (const auto& member : receipt->members()) {
        if (!trustIsWire(u"hex", member.second)) {
            return trustCorrupt();
        }
    }
    return {};
}

}  // namespace

TrustResult<void> validateTrustLabel(const CanonicalValue& label) {
    const QString* text = label.toString();
    if (text == nullptr || text->trimmed().isEmpty() || text->size() > trustLabelMaxUnits) {
        return trustFailure("invalid_label");
    }
    for (const QChar unit : *text) {
        if (unit.unicode() <= 0x1f || unit.unicode() == 0x7f) {
            return trustFailure("invalid_label");
        }
    }
    return {};
}

TrustRepository::TrustRepository(std::shared_ptr<SecureTrustStore> store, Clock nowMs)
    : store_(std::move(store)),
      crypto_(std::make_shared<const DeviceCrypto>()),
      verifier_(std::make_unique<MembershipVerifier>(crypto_)),
      nowMs_(nowMs ? std::move(nowMs) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })) {
}

TrustRepository::~TrustRepository() = default;

int TrustRepository::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void TrustRepository::removeListener(int id) {
    listeners_.erase(id);
}

void TrustRepository::dispose() {
    closed_ = true;
    cache_.reset();
    listeners_.clear();
}

void TrustRepository::changed() {
    // A listener may add or remove listeners: call the ones present now.
    const std::map<int, Listener> current = listeners_;
    for (const auto& [id, listener] : current) {
        if (closed_) {
            return;
        }
        if (listeners_.contains(id)) {
            listener();
        }
    }
}

TrustResult<void> TrustRepository::validateIdentity(const CanonicalValue& identityValue) const {
    const CanonicalMap* identity = identityValue.toObject();
    if (identity == nullptr ||
        !corvel::sync::exactKeys(*identity, u"seed public_key device origin") ||
        !trustIsWire(u"key", identity->value(QStringLiteral("public_key"))) ||
        !trustIsWire(u"hex", identity->value(QStringLiteral("origin")))) {
        return trustCorrupt();
    }
    auto seed = corvel::sync::tokenBytes(identity->value(QStringLiteral("seed")), 32);
    if (!seed) {
        return trustCorrupt();
    }
    const WipeOnExit wipeSeed(*seed);
    const auto derived = crypto_->publicKey(*seed);
    const QString publicKey = canonicalText(*identity, "public_key");
    const auto device = DeviceCrypto::deviceId(publicKey);
    if (!derived || *derived != publicKey || !device ||
        *device != canonicalText(*identity, "device")) {
        return trustCorrupt();
    }
    return {};
}

TrustResult<std::shared_ptr<const VerifiedMembership>> TrustRepository::validateDocument(
    const CanonicalMap& document) const {
    CanonicalMap core = document;
    for (const char* optional : {"reset", "sample_mode", "retirements", "labels"}) {
        core.remove(QString::fromLatin1(optional));
    }
    if (!corvel::sync::exactKeys(core,
                                 u"version channel revision identity candidate retired "
                                 u"environment owner_key chain pending receipt")) {
        return std::unexpected(TrustFailure{QStringLiteral("store_corrupt")});
    }
    const auto corrupt = [] {
        return std::unexpected(TrustFailure{QStringLiteral("store_corrupt")});
    };
    if (document.value(QStringLiteral("version")) != CanonicalValue("1") ||
        document.value(QStringLiteral("channel")) != CanonicalValue("production")) {
        return corrupt();
    }
    BRIMWELL_TRUST_TRY(trustValidateRetirements(document.value(QStringLiteral("retirements"))));
    BRIMWELL_TRUST_TRY(trustValidateLabels(document.value(QStringLiteral("labels"))));
    if (!trustIsWire(u"hex", document.value(QStringLiteral("revision")))) {
        return corrupt();
    }
    const CanonicalValue identityValue = document.value(QStringLiteral("identity"));
    const CanonicalValue candidateValue = document.value(QStringLiteral("candidate"));
    BRIMWELL_TRUST_TRY(validateIdentity(identityValue));
    if (!candidateValue.isNull()) {
        BRIMWELL_TRUST_TRY(validateIdentity(candidateValue));
    }
    const CanonicalValue retiredValue = document.value(QStringLiteral("retired"));
    const CanonicalList* retired = retiredValue.toArray();
    if (retired == nullptr || retired->size() > trustVaultMaxListed) {
        return corrupt();
    }
    for (const CanonicalValue& identity : *retired) {
        BRIMWELL_TRUST_TRY(validateIdentity(identity));
    }
    QList<CanonicalValue> identities{identityValue};
    if (!candidateValue.isNull()) {
        identities.append(candidateValue);
    }
    identities.append(*retired);
    QSet<QString> devices;
    for (const CanonicalValue& identity : identities) {
        devices.insert(canonicalText(*identity.toObject(), "device"));
    }
    if (devices.size() != identities.size()) {
        return corrupt();
    }
    BRIMWELL_TRUST_TRY(
        trustValidatePending(document.value(QStringLiteral("pending")), !candidateValue.isNull()));
    BRIMWELL_TRUST_TRY(trustValidateReceipt(document.value(QStringLiteral("receipt"))));

    const CanonicalValue chainValue = document.value(QStringLiteral("chain"));
    const CanonicalList* chainTexts = chainValue.toArray();
    if (chainTexts == nullptr) {
        return corrupt();
    }
    QList<QByteArray> chain;
    for (const CanonicalValue& text : *chainTexts) {
        const QString* encoded = text.toString();
        auto decoded = encoded ? corvel::base::decodeBase64Url(*encoded)
                               : std::expected<QByteArray, corvel::base::Base64UrlError>();
        if (encoded == nullptr || !decoded) {
            return corrupt();
        }
        chain.append(std::move(*decoded));
    }
    const CanonicalValue environment = document.value(QStringLiteral("environment"));
    const CanonicalValue ownerKey = document.value(QStringLiteral("owner_key"));
    if (environment.isNull()) {
        if (!chain.isEmpty() || !ownerKey.isNull()) {
            return corrupt();
        }
        return std::shared_ptr<const VerifiedMembership>();
    }
    if (!trustIsWire(u"hex", environment) || !trustIsWire(u"key", ownerKey)) {
        return corrupt();
    }
    auto membership = verifier_->verify(chain, *environment.toString(), *ownerKey.toString());
    if (!membership) {
        return std::unexpected(membership.error());
    }
    const CanonicalMap& identity = *identityValue.toObject();
    const CanonicalMap* member = membership->member(canonicalText(identity, "device"));
    if (member == nullptr ||
        member->value(QStringLiteral("origin")) != identity.value(QStringLiteral("origin")) ||
        member->value(QStringLiteral("role")) != CanonicalValue("replica")) {
        return corrupt();
    }
    return std::make_shared<const VerifiedMembership>(std::move(*membership));
}

TrustResult<TrustRepository::VaultRead> TrustRepository::read(bool allowReset, bool needDocument) {
    if (closed_) {
        return trustFailure("repository_closed");
    }
    auto stored = store_->read();
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!*stored) {
        return trustFailure("identity_missing");
    }
    SecretBytes bytes = std::move(**stored);
    const QString digest = bytes.use([](QByteArrayView view) { return trustVaultDigest(view); });
    const bool known = cache_ && cache_->digest == digest;
    if (known && !needDocument) {
        if (cache_->reset && !allowReset) {
            return trustFailure("reset_pending");
        }
        return VaultRead{std::move(bytes), {}, cache_, cache_->membership};
    }

    const auto decoded =
        bytes.use([](QByteArrayView view) { return corvel::sync::decodeCanonical(view); });
    const CanonicalMap* object = decoded ? decoded->toObject() : nullptr;
    if (object == nullptr) {
        return trustFailure("store_corrupt");
    }
    CanonicalMap document = *object;
    const CanonicalValue* reset = document.find(QStringLiteral("reset"));
    const CanonicalValue* sample = document.find(QStringLiteral("sample_mode"));
    if ((reset != nullptr && *reset != CanonicalValue(true)) ||
        (sample != nullptr && *sample != CanonicalValue(true))) {
        return trustFailure("store_corrupt");
    }
    if (reset != nullptr && !allowReset) {
        return trustFailure("reset_pending");
    }
    if (known) {
        return VaultRead{std::move(bytes), std::move(document), cache_, cache_->membership};
    }

    auto membership = validateDocument(document);
    if (!membership) {
        return std::unexpected(membership.error());
    }
    ++fullValidations_;
    auto validated = std::make_shared<Validated>();
    validated->digest = digest;
    validated->membership = *membership;
    const CanonicalValue identity = document.value(QStringLiteral("identity"));
    const CanonicalValue candidate = document.value(QStringLiteral("candidate"));
    validated->snapshot.identity = trustPublic(*identity.toObject());
    validated->snapshot.membership = *membership;
    if (!candidate.isNull()) {
        validated->snapshot.candidate = trustPublic(*candidate.toObject());
    }
    validated->reset = reset != nullptr;
    validated->sampleMode = sample != nullptr;
    cache_ = validated;
    return VaultRead{std::move(bytes), std::move(document), validated, validated->membership};
}

TrustResult<void> TrustRepository::write(std::optional<QByteArrayView> expected,
                                         CanonicalMap document) {
    if (closed_) {
        return trustFailure("repository_closed");
    }
    document.insert(QStringLiteral("revision"), randomTrustId());
    auto encoded = corvel::sync::canonicalBytes(document);
    if (!encoded) {
        return trustFailure("trust_capacity");
    }
    TrustResult<bool> swapped;
    {
        // The encoded document holds the seed.
        const WipeOnExit wipe(*encoded);
        swapped = store_->compareExchange(expected, *encoded);
    }
    if (!swapped) {
        return std::unexpected(swapped.error());
    }
    if (!*swapped) {
        return trustFailure("concurrent_trust_change");
    }
    if (!closed_) {
        changed();
    }
    return {};
}

TrustResult<TrustSnapshot> TrustRepository::snapshot() {
    auto vault = read(false, false);
    if (!vault) {
        return std::unexpected(vault.error());
    }
    return vault->validated->snapshot;
}

TrustResult<bool> TrustRepository::sampleMode() {
    auto vault = read(false, false);
    if (!vault) {
        return std::unexpected(vault.error());
    }
    return vault->validated->sampleMode;
}

}  // namespace brimwell::desktop::trust
