#pragma once

// Trust vaults, keys and membership chains for the trust tests, and a store in
// memory.
#include "brimwell_desktop/tests/trust/membership_chain_fixture.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/secure_trust_store.h"
#include "corvel_base/crypto/base64url.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace brimwell::desktop::trust::testing {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

// A device key made from a seed of 32 equal bytes.
struct TestKey {
    QByteArray seed;
    QString seedText;
    QString publicKey;
    QString device;
};

// A store in memory that counts its reads and writes; `failNextWith` makes the
// next compare-and-exchange fail with that code.
class MemoryTrustStore : public SecureTrustStore {
public:
    TrustResult<std::optional<corvel::domain::SecretBytes>> read() override;
    TrustResult<bool> compareExchange(std::optional<QByteArrayView> expected,
                                      QByteArrayView replacement) override;

    std::optional<QByteArray> bytes;
    int writes = 0;
    int reads = 0;
    QString failNextWith;
    // Runs inside the next compare-and-exchange, before it compares: another
    // writer getting there first.
    std::function<void()> beforeExchange;
};

inline QByteArray canonical(const CanonicalValue& value) {
    auto bytes = corvel::sync::canonicalBytes(value);
    if (!bytes) {
        throw std::runtime_error(bytes.error().code.toStdString());
    }
    return *bytes;
}

inline TestKey testKey(char fill) {
    TestKey key;
    key.seed = QByteArray(32, fill);
    key.seedText = encodeKey(key.seed);
    const DeviceCrypto crypto;
    key.publicKey = crypto.publicKey(key.seed).value();
    key.device = DeviceCrypto::deviceId(key.publicKey).value();
    return key;
}

inline CanonicalMap testMember(const TestKey& key, const QString& origin, const char* role,
                               const char* state = "active", const char* cutoff = "0") {
    return CanonicalMap{{"cutoff", cutoff}, {"device", key.device},
                        {"origin", origin}, {"public_key", key.publicKey},
                        {"role", role},     {"state", state}};
}

// A membership record of epoch 1 (no previous) or later; members are sorted.
inline CanonicalMap testRecord(const QString& environment, int epoch,
                               const CanonicalValue& previous, const TestKey& owner,
                               QList<CanonicalMap> members) {
    std::sort(members.begin(), members.end(), [](const CanonicalMap& a, const CanonicalMap& b) {
        return a.find("device")->toString()->compare(*b.find("device")->toString()) < 0;
    });
    CanonicalList list;
    for (const CanonicalMap& member : members) {
        list.append(member);
    }
    return CanonicalMap{{"channel", "production"},     {"coverage", CanonicalList{}},
                        {"environment", environment},  {"epoch", QString::number(epoch)},
                        {"gc_floor", CanonicalList{}}, {"members", list},
                        {"owner", owner.device},       {"previous", previous}};
}

// The canonical bytes of {"record", "signature"} signed by `signer`.
inline QByteArray signedElement(const TestKey& signer, const CanonicalMap& record) {
    const DeviceCrypto crypto;
    const QString signature = crypto.sign(signer.seed, u"membership", record).value();
    return canonical(CanonicalMap{{"record", record}, {"signature", signature}});
}

inline QString membershipDigest(const QByteArray& element) {
    const CanonicalValue decoded = corvel::sync::decodeCanonical(element).value();
    return corvel::sync::contentDigest(u"membership", decoded.toObject()->value("record")).value();
}

// Element bytes of the records, each signed by the owner, each after the first
// naming the digest of the one before.
inline QList<QByteArray> testChain(const TestKey& owner, const QString& environment,
                                   const QList<QList<CanonicalMap>>& memberLists) {
    QList<QByteArray> chain;
    for (qsizetype index = 0; index < memberLists.size(); ++index) {
        const CanonicalValue previous =
            chain.isEmpty() ? CanonicalValue() : CanonicalValue(membershipDigest(chain.last()));
        chain.append(signedElement(owner, testRecord(environment, static_cast<int>(index) + 1,
                                                     previous, owner, memberLists[index])));
    }
    return chain;
}

inline CanonicalMap identityObject(const TestKey& key, const QString& origin) {
    return CanonicalMap{{"device", key.device},
                        {"origin", origin},
                        {"public_key", key.publicKey},
                        {"seed", key.seedText}};
}

inline CanonicalList chainTexts(const QList<QByteArray>& chain) {
    CanonicalList texts;
    for (const QByteArray& element : chain) {
        texts.append(QString::fromLatin1(corvel::base::encodeBase64Url(element)));
    }
    return texts;
}

// A vault document: not enrolled without an owner, enrolled with one.
inline CanonicalMap vaultDocument(const TestKey& desktop, const QString& origin,
                                  const QString& environment = {}, const TestKey* owner = nullptr,
                                  const QList<QByteArray>& chain = {}) {
    return CanonicalMap{{"candidate", nullptr},
                        {"chain", chainTexts(chain)},
                        {"channel", "production"},
                        {"environment", owner ? CanonicalValue(environment) : CanonicalValue()},
                        {"identity", identityObject(desktop, origin)},
                        {"owner_key", owner ? CanonicalValue(owner->publicKey) : CanonicalValue()},
                        {"pending", nullptr},
                        {"receipt", nullptr},
                        {"retired", CanonicalList{}},
                        {"revision", hexOf('1')},
                        {"version", "1"}};
}

inline TrustResult<std::optional<corvel::domain::SecretBytes>> MemoryTrustStore::read() {
    ++reads;
    if (!bytes) {
        return std::optional<corvel::domain::SecretBytes>();
    }
    return std::optional<corvel::domain::SecretBytes>(
        corvel::domain::SecretBytes::fromBytes(*bytes));
}

inline TrustResult<bool> MemoryTrustStore::compareExchange(std::optional<QByteArrayView> expected,
                                                           QByteArrayView replacement) {
    if (beforeExchange) {
        std::exchange(beforeExchange, {})();
    }
    if (!failNextWith.isEmpty()) {
        const QString code = std::exchange(failNextWith, QString());
        return std::unexpected(TrustFailure{code});
    }
    const bool matches = expected ? (bytes && *bytes == *expected) : !bytes.has_value();
    if (!matches) {
        return false;
    }
    bytes = replacement.toByteArray();
    ++writes;
    return true;
}

// A pairing transcript between the phone and the desktop in the environment.
inline CanonicalMap pairingTranscript(const TestKey& phone, const QString& desktopDevice,
                                      const QString& environment) {
    return CanonicalMap{{"channel", "production"},
                        {"desktop", desktopDevice},
                        {"desktop_nonce", encodeKey(QByteArray(32, 'n'))},
                        {"environment", environment},
                        {"invitation_hash", hexOf('4')},
                        {"phone", phone.device},
                        {"phone_nonce", encodeKey(QByteArray(32, 'm'))},
                        {"session", hexOf('5')}};
}

}  // namespace brimwell::desktop::trust::testing
