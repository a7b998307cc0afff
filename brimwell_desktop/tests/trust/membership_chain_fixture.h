#pragma once

// Real owner-signed membership chains: Ed25519 keys from fixed seeds, records of
// the wire schema, signatures over the protocol's signing input.

#include "brimwell_desktop/trust/device_crypto.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace brimwell::desktop::trust::testing {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

// The text under the key, or an empty text.
inline QString textAt(const CanonicalMap& map, const char* key) {
    const CanonicalValue value = map.value(QString::fromLatin1(key));
    const QString* text = value.toString();
    return text ? *text : QString();
}

inline QString hexOf(char digit) {
    return QString(64, QLatin1Char(digit));
}

// A device of the group: the same letter always gives the same key.
struct ChainDevice {
    QByteArray seed;
    QString key;
    QString device;

    static ChainDevice fromLetter(char letter) {
        ChainDevice device;
        device.seed = QByteArray(32, letter);
        device.key = DeviceCrypto().publicKey(device.seed).value();
        device.device = DeviceCrypto::deviceId(device.key).value();
        return device;
    }
    // A device whose key is the given 32 bytes (no seed: it cannot sign).
    static ChainDevice fromKeyBytes(const QByteArray& bytes) {
        ChainDevice device;
        device.key = encodeKey(bytes);
        device.device = DeviceCrypto::deviceId(device.key).value();
        return device;
    }
};

inline CanonicalMap chainMember(const ChainDevice& device, char origin, const char* role,
                                const char* state = "active", const char* cutoff = "0") {
    return CanonicalMap{{"device", device.device}, {"public_key", device.key},
                        {"origin", hexOf(origin)}, {"role", role},
                        {"state", state},          {"cutoff", cutoff}};
}

// A membership record of the environment 'e' on "production", its members sorted as the
// schema wants them.
inline CanonicalMap chainRecord(int epoch, const std::optional<QString>& previous,
                                const ChainDevice& owner, QList<CanonicalMap> members) {
    std::sort(members.begin(), members.end(), [](const CanonicalMap& a, const CanonicalMap& b) {
        return textAt(a, "device") < textAt(b, "device");
    });
    CanonicalList list;
    for (const CanonicalMap& member : members) {
        list.append(member);
    }
    return CanonicalMap{{"environment", hexOf('e')},
                        {"channel", "production"},
                        {"epoch", QString::number(epoch)},
                        {"previous", previous ? CanonicalValue(*previous) : CanonicalValue()},
                        {"owner", owner.device},
                        {"members", list},
                        {"gc_floor", CanonicalList{}},
                        {"coverage", CanonicalList{}}};
}

inline QString recordDigest(const CanonicalMap& record) {
    return corvel::sync::contentDigest(u"membership", record).value();
}

// The canonical bytes of {"record", "signature"} signed by `signer`.
inline QByteArray chainElement(const CanonicalMap& record, const ChainDevice& signer) {
    const QString signature = DeviceCrypto().sign(signer.seed, u"membership", record).value();
    return corvel::sync::canonicalBytes(CanonicalMap{{"record", record}, {"signature", signature}})
        .value();
}

inline CanonicalMap withField(CanonicalMap map, const char* key, CanonicalValue value) {
    map.insert(QString::fromLatin1(key), std::move(value));
    return map;
}

}  // namespace brimwell::desktop::trust::testing
