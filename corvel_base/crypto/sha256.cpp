#include "corvel_base/crypto/sha256.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace corvel::base {
namespace {

// Without SHA-256 nothing in this program can verify anything, so a broken
// OpenSSL installation ends the process instead of producing wrong digests.
[[noreturn]] void opensslFailure(const char* what) {
    std::fprintf(stderr, "corvel_base: OpenSSL failure: %s\n", what);
    std::abort();
}

void check(int ok, const char* what) {
    if (ok != 1) {
        opensslFailure(what);
    }
}

EVP_MAC* hmacMac() {
    static EVP_MAC* const mac = [] {
        EVP_MAC* fetched = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (fetched == nullptr) {
            opensslFailure("EVP_MAC_fetch(HMAC)");
        }
        return fetched;
    }();
    return mac;
}

struct MacCtxDeleter {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using MacCtxPtr = std::unique_ptr<EVP_MAC_CTX, MacCtxDeleter>;

constexpr char kDigestHexDigits[] = "0123456789abcdef";

}  // namespace

// The plain SHA-256 functions are marked deprecated in favour of EVP since OpenSSL 3.0, yet
// remain part of its interface; they are used here alone, for the reason given at State.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
namespace sha256_detail {

SHA256_CTX freshContext() {
    SHA256_CTX ctx;
    check(SHA256_Init(&ctx), "SHA256_Init");
    return ctx;
}

void updatePlain(SHA256_CTX& ctx, QByteArrayView bytes) {
    if (!bytes.isEmpty()) {
        check(SHA256_Update(&ctx, bytes.data(), static_cast<size_t>(bytes.size())),
              "SHA256_Update");
    }
}

Sha256Digest finalPlain(SHA256_CTX& ctx) {
    Sha256Digest out{};
    check(SHA256_Final(out.data(), &ctx), "SHA256_Final");
    return out;
}

}  // namespace sha256_detail
#pragma GCC diagnostic pop

// The message state is OpenSSL's plain SHA-256 context, which runs the same block function (with
// the CPU's SHA instructions where present) as the EVP interface. Through EVP every new message
// frees and allocates the provider's state, which costs more than hashing a short text; this
// context is plain data, so starting over, copying or hashing on the stack allocates nothing.
struct Sha256::State {
    SHA256_CTX ctx = sha256_detail::freshContext();
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

// A moved-from source stands for a fresh message, which a new state already is.
Sha256::Sha256(const Sha256& other)
    : state_(other.state_ ? std::make_unique<State>(*other.state_) : std::make_unique<State>()) {}

Sha256& Sha256::operator=(const Sha256& other) {
    if (this == &other) {
        return *this;
    }
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    *state_ = other.state_ ? *other.state_ : State{};
    return *this;
}

void Sha256::update(QByteArrayView bytes) {
    // A moved-from object starts a fresh message rather than crashing.
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    sha256_detail::updatePlain(state_->ctx, bytes);
}

Sha256Digest Sha256::finish() {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    const Sha256Digest out = sha256_detail::finalPlain(state_->ctx);
    state_->ctx = sha256_detail::freshContext();
    return out;
}

Sha256Digest Sha256::digest(QByteArrayView bytes) {
    SHA256_CTX ctx = sha256_detail::freshContext();
    sha256_detail::updatePlain(ctx, bytes);
    return sha256_detail::finalPlain(ctx);
}

QByteArray Sha256::digestBytes(QByteArrayView bytes) {
    return toByteArray(digest(bytes));
}

QString Sha256::hexDigest(QByteArrayView bytes) {
    return toLowerHex(digest(bytes));
}

QString toLowerHex(const Sha256Digest& digest) {
    QString out(static_cast<qsizetype>(digest.size() * 2), Qt::Uninitialized);
    QChar* p = out.data();
    for (const std::uint8_t b : digest) {
        *p++ = QLatin1Char(kDigestHexDigits[b >> 4]);
        *p++ = QLatin1Char(kDigestHexDigits[b & 0x0f]);
    }
    return out;
}

QByteArray toByteArray(const Sha256Digest& digest) {
    return QByteArray(reinterpret_cast<const char*>(digest.data()),
                      static_cast<qsizetype>(digest.size()));
}

Sha256Digest hmacSha256(QByteArrayView key, QByteArrayView message) {
    thread_local const MacCtxPtr ctx = [] {
        MacCtxPtr created(EVP_MAC_CTX_new(hmacMac()));
        if (!created) {
            opensslFailure("EVP_MAC_CTX_new");
        }
        char digestName[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
            OSSL_PARAM_construct_end()};
        check(EVP_MAC_CTX_set_params(created.get(), params), "EVP_MAC_CTX_set_params");
        return created;
    }();

    // EVP_MAC_init treats a null key as "keep the previous key", which on a
    // reused context would silently MAC an empty key with the last caller's key.
    static const unsigned char emptyKey = 0;
    const auto* keyData =
        key.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char*>(key.data());
    check(EVP_MAC_init(ctx.get(), keyData, static_cast<size_t>(key.size()), nullptr),
          "EVP_MAC_init");
    if (!message.isEmpty()) {
        check(EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(message.data()),
                             static_cast<size_t>(message.size())),
              "EVP_MAC_update");
    }
    Sha256Digest out{};
    size_t length = 0;
    check(EVP_MAC_final(ctx.get(), out.data(), &length, out.size()), "EVP_MAC_final");
    if (length != out.size()) {
        opensslFailure("unexpected HMAC-SHA256 length");
    }
    return out;
}

}  // namespace corvel::base
