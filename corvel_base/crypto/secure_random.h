#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvel::base {

// Cryptographically secure random bytes from the operating system (libsodium).
// Safe to call from any thread.
QByteArray secureRandomBytes(qsizetype count);
void fillSecureRandom(std::span<std::byte> out);
void fillSecureRandom(std::span<std::uint8_t> out);

}  // namespace corvel::base
