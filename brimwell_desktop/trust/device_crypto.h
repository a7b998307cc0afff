#pragma once

#include "corvel_domain/security/secret_bytes.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <expected>

namespace brimwell::desktop::trust {

// Why a key operation failed: a protocol format code of the signing input
// ("invalid_hash_purpose", the canonical JSON codes), or a refusal of the Ed25519
// primitive ("invalid_seed" for a seed that is not 32 bytes, "ed25519_failure").
struct DeviceCryptoFailure {
    enum class Kind { protocol, primitive };
    Kind kind;
    QString code;

    friend bool operator==(const DeviceCryptoFailure&, const DeviceCryptoFailure&) = default;
};

template <typename T>
using DeviceCryptoResult = std::expected<T, DeviceCryptoFailure>;

// Unpadded base64url text of key and signature bytes.
QString encodeKey(QByteArrayView bytes);
// Accepts the unpadded text and the text with its "=" padding put back. Fails
// with "invalid_key_text" on anything that is not base64url.
corvel::sync::ProtocolResult<QByteArray> decodeKey(QStringView text);
// 32 bytes from the operating system's secure source as 64 lower-case hex digits.
QString randomTrustId();

// The Ed25519 (RFC 8032, pure) keys of the trust group's devices. Stateless: one
// instance is shared by the trust repository and the membership verifier, and it
// may be used from any thread. Every buffer that held seed or private key bytes
// inside it is wiped before it returns.
class DeviceCrypto {
public:
    DeviceCrypto();

    // A new 32-byte private seed from the secure source.
    DeviceCryptoResult<corvel::domain::SecretBytes> createSeed() const;
    // The public key of the seed, as key text.
    DeviceCryptoResult<QString> publicKey(QByteArrayView seed) const;
    // The lower-case hex SHA-256 of the decoded key bytes; padded and unpadded
    // texts of one key give the same id.
    static corvel::sync::ProtocolResult<QString> deviceId(QStringView publicKeyText);

    // Signature text over "brimwell-sync/1/" purpose "\n" and the canonical map.
    DeviceCryptoResult<QString> sign(QByteArrayView seed, QStringView purpose,
                                     const corvel::sync::CanonicalMap& message) const;
    // Never fails: malformed texts, refused points, a bad purpose or a message
    // without canonical form all answer false.
    bool verify(QStringView publicKeyText, QStringView purpose,
                const corvel::sync::CanonicalMap& message, QStringView signatureText) const;

    // The 64 signature bytes of raw message bytes.
    DeviceCryptoResult<QByteArray> signMessage(QByteArrayView seed, QByteArrayView message) const;
    // Raw Ed25519 verification behind the point checks of the key and of R.
    bool verifyMessage(QByteArrayView publicKey, QByteArrayView message,
                       QByteArrayView signature) const;

    // Refuses wrong lengths, the small-order points and encodings of y at or
    // above p - 1 (sign bit ignored), before the primitive sees them: every
    // device then refuses the same keys and R points.
    static bool validPoint(QByteArrayView bytes);
};

}  // namespace brimwell::desktop::trust
