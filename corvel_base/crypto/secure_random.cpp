#include "corvel_base/crypto/secure_random.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace corvel::base {

namespace {

void ensureSodium() {
    // sodium_init is idempotent, but the static also gives the happens-before
    // edge that other threads need before their first randombytes_buf.
    static const bool initialised = [] {
        if (sodium_init() < 0) {
            // No trustworthy randomness: keys and nonces must not be made at all.
            std::fprintf(stderr, "corvel_base: libsodium could not be initialised\n");
            std::abort();
        }
        return true;
    }();
    (void)initialised;
}

}  // namespace

void fillSecureRandom(std::span<std::byte> out) {
    ensureSodium();
    if (!out.empty()) {
        randombytes_buf(out.data(), out.size());
    }
}

void fillSecureRandom(std::span<std::uint8_t> out) {
    fillSecureRandom(std::as_writable_bytes(out));
}

QByteArray secureRandomBytes(qsizetype count) {
    if (count < 0) {
        throw std::invalid_argument("secureRandomBytes: negative count");
    }
    QByteArray out(count, Qt::Uninitialized);
    fillSecureRandom(std::as_writable_bytes(std::span(out.data(), static_cast<size_t>(count))));
    return out;
}

}  // namespace corvel::base
