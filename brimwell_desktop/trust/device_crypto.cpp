#include "brimwell_desktop/trust/device_crypto.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/secure_random.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brimwell::desktop::trust {

namespace {

using corvel::sync::CanonicalMap;

constexpr qsizetype kSeedBytes = crypto_sign_SEEDBYTES;
constexpr qsizetype kPublicKeyBytes = crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype kSignatureBytes = crypto_sign_BYTES;

static_assert(kSeedBytes == 32 && kPublicKeyBytes == 32 && kSignatureBytes == 64);

// The private key of libsodium (seed followed by public key), wiped however the
// scope is left.
class DeviceCryptoKeyPair {
public:
    DeviceCryptoKeyPair() = default;
    DeviceCryptoKeyPair(const DeviceCryptoKeyPair&) = delete;
    DeviceCryptoKeyPair& operator=(const DeviceCryptoKeyPair&) = delete;
    ~DeviceCryptoKeyPair() { sodium_memzero(secret.data(), secret.size()); }

    bool fromSeed(QByteArrayView seed) {
        return seed.size() == kSeedBytes &&
               crypto_sign_seed_keypair(publicKey.data(), secret.data(),
                                        reinterpret_cast<const unsigned char*>(seed.data())) == 0;
    }

    std::array<unsigned char, kPublicKeyBytes> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
};

std::unexpected<DeviceCryptoFailure> deviceCryptoPrimitiveFailure(const char* code) {
    return std::unexpected(
        DeviceCryptoFailure{DeviceCryptoFailure::Kind::primitive, QString::fromLatin1(code)});
}

// The one encoding of the neutral element, of y = 0 and of the two points of
// order 8; with the sign bit cleared they cover every small-order point whose y
// is below p - 1 (p - 1 itself falls to the range check).
constexpr std::array<std::array<std::uint8_t, 32>, 4> kDeviceCryptoRefusedPoints{{
    {},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
}};

}  // namespace

QString encodeKey(QByteArrayView bytes) {
    return QString::fromLatin1(corvel::base::encodeBase64Url(bytes));
}

corvel::sync::ProtocolResult<QByteArray> decodeKey(QStringView text) {
    // Padding may only close a text of whole quads, with at most two "=".
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'=') {
        --end;
    }
    const qsizetype padding = text.size() - end;
    if (padding > 0 && (padding > 2 || text.size() % 4 != 0)) {
        return corvel::sync::protocolFailure(QStringLiteral("invalid_key_text"));
    }
    auto bytes = corvel::base::decodeBase64Url(text.first(end));
    if (!bytes) {
        return corvel::sync::protocolFailure(QStringLiteral("invalid_key_text"));
    }
    return std::move(*bytes);
}

QString randomTrustId() {
    std::array<std::uint8_t, 32> bytes{};
    corvel::base::fillSecureRandom(std::span<std::uint8_t>(bytes));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toHex());
}

DeviceCrypto::DeviceCrypto() {
    if (sodium_init() < 0) {
        // Without the primitive no key can be made or checked at all.
        std::fprintf(stderr, "brimwell_desktop: libsodium could not be initialised\n");
        std::abort();
    }
}

DeviceCryptoResult<corvel::domain::SecretBytes> DeviceCrypto::createSeed() const {
    std::array<unsigned char, kSeedBytes> seed{};
    corvel::base::fillSecureRandom(std::span<std::uint8_t>(seed));
    DeviceCryptoKeyPair pair;
    const bool made = pair.fromSeed(QByteArrayView(seed.data(), seed.size()));
    if (!made) {
        sodium_memzero(seed.data(), seed.size());
        return deviceCryptoPrimitiveFailure("ed25519_failure");
    }
    // The seed as libsodium keeps it in the key pair, so what is stored is what signs.
    auto result =
        corvel::domain::SecretBytes::fromBytes(QByteArrayView(pair.secret.data(), kSeedBytes));
    sodium_memzero(seed.data(), seed.size());
    return result;
}

DeviceCryptoResult<QString> DeviceCrypto::publicKey(QByteArrayView seed) const {
    if (seed.size() != kSeedBytes) {
        return deviceCryptoPrimitiveFailure("invalid_seed");
    }
    DeviceCryptoKeyPair pair;
    if (!pair.fromSeed(seed)) {
        return deviceCryptoPrimitiveFailure("ed25519_failure");
    }
    return encodeKey(QByteArrayView(pair.publicKey.data(), pair.publicKey.size()));
}

corvel::sync::ProtocolResult<QString> DeviceCrypto::deviceId(QStringView publicKeyText) {
    auto bytes = decodeKey(publicKeyText);
    if (!bytes) {
        return std::unexpected(std::move(bytes).error());
    }
    return corvel::base::Sha256::hexDigest(*bytes);
}

DeviceCryptoResult<QString> DeviceCrypto::sign(QByteArrayView seed, QStringView purpose,
                                               const CanonicalMap& message) const {
    auto input = corvel::sync::signingBytes(purpose, message);
    if (!input) {
        return std::unexpected(
            DeviceCryptoFailure{DeviceCryptoFailure::Kind::protocol, input.error().code});
    }
    auto signature = signMessage(seed, *input);
    if (!signature) {
        return std::unexpected(std::move(signature).error());
    }
    return encodeKey(*signature);
}

DeviceCryptoResult<QByteArray> DeviceCrypto::signMessage(QByteArrayView seed,
                                                         QByteArrayView message) const {
    if (seed.size() != kSeedBytes) {
        return deviceCryptoPrimitiveFailure("invalid_seed");
    }
    DeviceCryptoKeyPair pair;
    if (!pair.fromSeed(seed)) {
        return deviceCryptoPrimitiveFailure("ed25519_failure");
    }
    QByteArray signature(kSignatureBytes, Qt::Uninitialized);
    if (crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()),
                             static_cast<unsigned long long>(message.size()),
                             pair.secret.data()) != 0) {
        return deviceCryptoPrimitiveFailure("ed25519_failure");
    }
    return signature;
}

bool DeviceCrypto::verify(QStringView publicKeyText, QStringView purpose,
                          const CanonicalMap& message, QStringView signatureText) const {
    // The wire types "key" and "signature": unpadded text that re-encodes to itself.
    const auto key = corvel::sync::tokenBytes(publicKeyText.toString(), kPublicKeyBytes);
    const auto signature = corvel::sync::tokenBytes(signatureText.toString(), kSignatureBytes);
    if (!key || !signature) {
        return false;
    }
    if (!validPoint(*key) || !validPoint(QByteArrayView(*signature).first(kPublicKeyBytes))) {
        return false;
    }
    const auto input = corvel::sync::signingBytes(purpose, message);
    if (!input) {
        return false;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(input->data()),
                                       static_cast<unsigned long long>(input->size()),
                                       reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

bool DeviceCrypto::verifyMessage(QByteArrayView publicKey, QByteArrayView message,
                                 QByteArrayView signature) const {
    if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes ||
        !validPoint(publicKey) || !validPoint(signature.first(kPublicKeyBytes))) {
        return false;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) ==
           0;
}

bool DeviceCrypto::validPoint(QByteArrayView bytes) {
    if (bytes.size() != 32) {
        return false;
    }
    std::array<std::uint8_t, 32> y{};
    std::memcpy(y.data(), bytes.data(), y.size());
    y[31] &= 0x7f;
    for (const auto& refused : kDeviceCryptoRefusedPoints) {
        if (y == refused) {
            return false;
        }
    }
    // y < 2^255 - 20, that is y <= p - 2: compared from the most significant byte
    // down against 7f ff .. ff ec.
    for (int index = 31; index >= 0; --index) {
        const std::uint8_t limit = index == 31 ? 0x7f : (index == 0 ? 0xec : 0xff);
        if (y[index] != limit) {
            return y[index] < limit;
        }
    }
    return false;
}

}  // namespace brimwell::desktop::trust
