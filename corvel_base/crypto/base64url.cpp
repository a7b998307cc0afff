#include "corvel_base/crypto/base64url.h"

#include <array>
#include <cstdint>

namespace corvel::base {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

// Shared by the byte and UTF-16 entry points; Unit is char or char16_t.
template <typename Unit>
std::expected<QByteArray, Base64UrlError> decode(const Unit* text, qsizetype length) {
    using Code = Base64UrlError::Code;
    if (length % 4 == 1) {
        return std::unexpected(Base64UrlError{Code::invalidLength, length});
    }
    QByteArray out;
    out.reserve(length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1));

    std::uint32_t accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const auto unit =
            static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
        const std::uint8_t value = unit < 256 ? kDecode[unit] : kInvalid;
        if (value == kInvalid) {
            return std::unexpected(Base64UrlError{Code::invalidCharacter, i});
        }
        accumulator = (accumulator << 6) | value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((accumulator >> bits) & 0xff));
        }
    }
    // 2 or 4 bits are left over after a partial group; an encoder always
    // leaves them zero, so anything else is a second spelling of the same bytes.
    if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) {
        return std::unexpected(Base64UrlError{Code::nonCanonical, length - 1});
    }
    return out;
}

}  // namespace

QString Base64UrlError::message() const {
    switch (code) {
        case Code::invalidCharacter:
            return QStringLiteral("invalid base64url character at offset %1").arg(position);
        case Code::invalidLength:
            return QStringLiteral("invalid base64url length %1").arg(position);
        case Code::nonCanonical:
            return QStringLiteral("non-canonical base64url: unused bits set in the last character");
    }
    return QStringLiteral("invalid base64url");
}

QByteArray encodeBase64Url(QByteArrayView bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QByteArray out;
    out.reserve((n / 3) * 4 + (n % 3 == 0 ? 0 : n % 3 + 1));
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t group =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        out.append(kAlphabet[(group >> 18) & 0x3f]);
        out.append(kAlphabet[(group >> 12) & 0x3f]);
        out.append(kAlphabet[(group >> 6) & 0x3f]);
        out.append(kAlphabet[group & 0x3f]);
    }
    if (n - i == 1) {
        const std::uint32_t group = std::uint32_t{in[i]} << 16;
        out.append(kAlphabet[(group >> 18) & 0x3f]);
        out.append(kAlphabet[(group >> 12) & 0x3f]);
    } else if (n - i == 2) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        out.append(kAlphabet[(group >> 18) & 0x3f]);
        out.append(kAlphabet[(group >> 12) & 0x3f]);
        out.append(kAlphabet[(group >> 6) & 0x3f]);
    }
    return out;
}

std::expected<QByteArray, Base64UrlError> decodeBase64Url(QByteArrayView text) {
    return decode(text.data(), text.size());
}

std::expected<QByteArray, Base64UrlError> decodeBase64Url(QStringView text) {
    return decode(text.utf16(), text.size());
}

}  // namespace corvel::base
