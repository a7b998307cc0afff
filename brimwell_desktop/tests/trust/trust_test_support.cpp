#include "brimwell_desktop/tests/trust/trust_test_support.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <algorithm>
#include <stdexcept>

namespace brimwell::desktop::trust::testing {

TestKey testKey(char fill) {
    TestKey key;
    key.seed = QByteArray(32, fill);
    key.seedText = encodeKey(key.seed);
    const DeviceCrypto crypto;
    key.publicKey = crypto.publicKey(key.seed).value();
    key.device = DeviceCrypto::deviceId(key.publicKey).value();
    return key;
}

CanonicalMap testMember(const TestKey& key, const QString& origin, const char* role,
                        const char* state, const char* cutoff) {
    return CanonicalMap{{"cutoff", cutoff}, {"device", key.device},
                        {"origin", origin}, {"public_key", key.publicKey},
                        {"role", role},     {"state", state}};
}

CanonicalMap testRecord(const QString& environment, int epoch, const CanonicalValue& previous,
                        const TestKey& owner, QList<CanonicalMap> members) {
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

QByteArray signedElement(const TestKey& signer, const CanonicalMap& record) {
    const DeviceCrypto crypto;
    const QString signature = crypto.sign(signer.seed, u"membership", record).value();
    return canonical(CanonicalMap{{"record", record}, {"signature", signature}});
}

QString membershipDigest(const QByteArray& element) {
    const CanonicalValue decoded = corvel::sync::decodeCanonical(element).value();
    return corvel::sync::contentDigest(u"membership", decoded.toObject()->value("record")).value();
}

QList<QByteArray> testChain(const TestKey& owner, const QString& environment,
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

CanonicalMap identityObject(const TestKey& key, const QString& origin) {
    return CanonicalMap{{"device", key.device},
                        {"origin", origin},
                        {"public_key", key.publicKey},
                        {"seed", key.seedText}};
}

CanonicalList chainTexts(const QList<QByteArray>& chain) {
    CanonicalList texts;
    for (const QByteArray& element : chain) {
        texts.append(QString::fromLatin1(corvel::base::encodeBase64Url(element)));
    }
    return texts;
}

CanonicalMap vaultDocument(const TestKey& desktop, const QString& origin,
                           const QString& environment, const TestKey* owner,
                           const QList<QByteArray>& chain) {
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

QByteArray canonical(const CanonicalValue& value) {
    auto bytes = corvel::sync::canonicalBytes(value);
    if (!bytes) {
        throw std::runtime_error(bytes.error().code.toStdString());
    }
    return *bytes;
}

TrustResult<std::optional<corvel::domain::SecretBytes>> MemoryTrustStore::read() {
    ++reads;
    if (!bytes) {
        return std::optional<corvel::domain::SecretBytes>();
    }
    return std::optional<corvel::domain::SecretBytes>(
        corvel::domain::SecretBytes::fromBytes(*bytes));
}

TrustResult<bool> MemoryTrustStore::compareExchange(std::optional<QByteArrayView> expected,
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

CanonicalMap pairingTranscript(const TestKey& phone, const QString& desktopDevice,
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
