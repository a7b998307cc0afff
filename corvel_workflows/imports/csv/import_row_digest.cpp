#include "corvel_workflows/imports/csv/import_row_digest.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace corvel::workflows {
namespace {

constexpr char kRowDigestHexDigits[] = "0123456789abcdef";

// The two hex digits of every byte value, so that a byte costs one lookup.
constexpr std::array<char, 512> kRowDigestHexPairs = [] {
    std::array<char, 512> pairs{};
    for (std::size_t value = 0; value < 256; ++value) {
        pairs[2 * value] = kRowDigestHexDigits[value >> 4];
        pairs[2 * value + 1] = kRowDigestHexDigits[value & 0x0f];
    }
    return pairs;
}();

}  // namespace

QString ImportRowDigest::hex() const {
    return base::toLowerHex(m_bytes);
}

void ImportRowDigest::appendHex(QByteArray& out) const {
    const qsizetype start = out.size();
    out.resize(start + qsizetype{2} * static_cast<qsizetype>(m_bytes.size()));
    writeHex(out.data() + start);
}

char* ImportRowDigest::writeHex(char* out) const {
    for (const std::uint8_t byte : m_bytes) {
        std::memcpy(out, kRowDigestHexPairs.data() + 2 * std::size_t{byte}, 2);
        out += 2;
    }
    return out;
}

}  // namespace corvel::workflows
