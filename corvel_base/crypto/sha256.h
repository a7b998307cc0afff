#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace corvel::base {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Streaming SHA-256 over OpenSSL (which uses the CPU's SHA instructions where
// present).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    // A copy carries on from the same point of the same message, independently
    // of the original: a common prefix is hashed once and each message that
    // starts with it continues from a copy.
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256& other);

    void update(QByteArrayView bytes);
    // Finishes the digest; the object is then reset for a new message.
    Sha256Digest finish();

    static Sha256Digest digest(QByteArrayView bytes);
    static QByteArray digestBytes(QByteArrayView bytes);  // 32 raw bytes
    static QString hexDigest(QByteArrayView bytes);       // 64 lower-case hex digits

private:
    struct State;
    std::unique_ptr<State> state_;
};

QString toLowerHex(const Sha256Digest& digest);
QByteArray toByteArray(const Sha256Digest& digest);

// HMAC-SHA256 (RFC 2104) of message under key.
Sha256Digest hmacSha256(QByteArrayView key, QByteArrayView message);

}  // namespace corvel::base
