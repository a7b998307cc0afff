#pragma once

#include <QByteArrayView>

namespace corvel::base {

// Decodes one well-formed UTF-8 sequence at p, whose first byte is 0x80 or above (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF). Returns its length, or 0 when
// malformed or cut short by end. Inline: the JSON reader calls it for every non-ASCII character.
inline int decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& point) noexcept {
    const unsigned char lead = p[0];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;  // below is overlong
        } else if (lead == 0xED) {
            high = 0x9F;  // above are surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;  // below is overlong
        } else if (lead == 0xF4) {
            high = 0x8F;  // above is beyond U+10FFFF
        }
    } else {
        return 0;
    }
    if (end - p < length) {
        return 0;
    }
    if (p[1] < low || p[1] > high) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (p[i] & 0x3F);
    }
    return length;
}

// True when every sequence of the bytes is one that decodeUtf8 accepts.
bool isStrictUtf8(QByteArrayView bytes) noexcept;

}  // namespace corvel::base
