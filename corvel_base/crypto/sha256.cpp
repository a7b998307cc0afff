#include "corvel_base/crypto/sha256.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>

namespace corvel::base {

// Outside the anonymous namespace: Sha256::State holds one, and GCC refuses an anonymous type
// in a class with linkage when this file is compiled as part of a unity batch.
namespace sha256_detail {

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

}  // namespace sha256_detail

using sha256_detail::MdCtxPtr;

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

// Fetched once: the implicit fetch behind EVP_sha256() costs a provider
// lookup on every init, which dominates the cost of short messages.
const EVP_MD* sha256Md() {
    static EVP_MD* const md = [] {
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (fetched == nullptr) {
            opensslFailure("EVP_MD_fetch(SHA256)");
        }
        return fetched;
    }();
    return md;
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

MdCtxPtr newInitialisedContext() {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx) {
        opensslFailure("EVP_MD_CTX_new");
    }
    check(EVP_DigestInit_ex2(ctx.get(), sha256Md(), nullptr), "EVP_DigestInit_ex2");
    return ctx;
}

void updateContext(EVP_MD_CTX* ctx, QByteArrayView bytes) {
    if (!bytes.isEmpty()) {
        check(EVP_DigestUpdate(ctx, bytes.data(), static_cast<size_t>(bytes.size())),
              "EVP_DigestUpdate");
    }
}

Sha256Digest finalContext(EVP_MD_CTX* ctx) {
    Sha256Digest out{};
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(ctx, out.data(), &length), "EVP_DigestFinal_ex");
    if (length != out.size()) {
        opensslFailure("unexpected SHA-256 digest length");
    }
    return out;
}

constexpr char kDigestHexDigits[] = "0123456789abcdef";

}  // namespace

struct Sha256::State {
    MdCtxPtr ctx = newInitialisedContext();
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256::Sha256(const Sha256& other) : state_(std::make_unique<State>()) {
    // A moved-from source stands for a fresh message, which the new state already is.
    if (other.state_) {
        check(EVP_MD_CTX_copy_ex(state_->ctx.get(), other.state_->ctx.get()), "EVP_MD_CTX_copy_ex");
    }
}

Sha256& Sha256::operator=(const Sha256& other) {
    if (this == &other) {
        return *this;
    }
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    if (other.state_) {
        check(EVP_MD_CTX_copy_ex(state_->ctx.get(), other.state_->ctx.get()), "EVP_MD_CTX_copy_ex");
    } else {
        check(EVP_DigestInit_ex2(state_->ctx.get(), sha256Md(), nullptr), "EVP_DigestInit_ex2");
    }
    return *this;
}

void Sha256::update(QByteArrayView bytes) {
    // A moved-from object starts a fresh message rather than crashing.
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    updateContext(state_->ctx.get(), bytes);
}

Sha256Digest Sha256::finish() {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    const Sha256Digest out = finalContext(state_->ctx.get());
    check(EVP_DigestInit_ex2(state_->ctx.get(), sha256Md(), nullptr), "EVP_DigestInit_ex2");
    return out;
}

Sha256Digest Sha256::digest(QByteArrayView bytes) {
    // One context per thread, reused: allocating a context per call costs more
    // than hashing a short message.
    thread_local const MdCtxPtr ctx = newInitialisedContext();
    check(EVP_DigestInit_ex2(ctx.get(), sha256Md(), nullptr), "EVP_DigestInit_ex2");
    updateContext(ctx.get(), bytes);
    return finalContext(ctx.get());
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
