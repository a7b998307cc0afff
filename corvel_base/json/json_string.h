#pragma once

#include <QtGlobal>

#include <array>

namespace corvel::base {

namespace json_string_detail {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// 0: written as itself; 1: needs the \u00xx form; otherwise the letter after the backslash.
inline constexpr std::array<char, 128> kAsciiEscapes = [] {
    std::array<char, 128> table{};
    for (int c = 0; c < 0x20; ++c) {
        table[c] = 1;
    }
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

}  // namespace json_string_detail

// Most bytes that writeJsonStringBody writes for one UTF-16 code unit (\u00xx).
inline constexpr qsizetype kMaxJsonBytesPerUnit = 6;

// True for the code units that a JSON string holds only as an escape: '"', '\' and the
// control characters below U+0020.
constexpr bool isJsonEscaped(char16_t unit) noexcept {
    return unit < 0x80 && json_string_detail::kAsciiEscapes[unit] != 0;
}

// Writes the UTF-16 text as the inside of a JSON string (no quotes) at out, which has room for
// kMaxJsonBytesPerUnit bytes per unit, and returns the end of what it wrote. Escapes exactly
// '"' and '\' with a backslash, U+0008, U+0009, U+000A, U+000C, U+000D as \b \t \n \f \r and
// the other control characters as \u00xx (lower-case hex); everything else is written raw as
// UTF-8. A lone surrogate has no UTF-8 form: it is written as a \udxxx escape, which keeps the
// output valid UTF-8 and says exactly what the text held. Inline: every string of every JSON
// text passes through here.
inline char* writeJsonStringBody(const char16_t* units, qsizetype size, char* out) noexcept {
    using json_string_detail::kAsciiEscapes;
    using json_string_detail::kHexDigits;
    char* p = out;
    qsizetype i = 0;
    while (i < size) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            const char escape = kAsciiEscapes[unit];
            if (escape == 0) {
                *p++ = static_cast<char>(unit);
            } else if (escape == 1) {
                *p++ = '\\';
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = kHexDigits[unit >> 4];
                *p++ = kHexDigits[unit & 0xF];
            } else {
                *p++ = '\\';
                *p++ = escape;
            }
            ++i;
        } else if (unit < 0x800) {
            *p++ = static_cast<char>(0xC0 | (unit >> 6));
            *p++ = static_cast<char>(0x80 | (unit & 0x3F));
            ++i;
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            *p++ = static_cast<char>(0xE0 | (unit >> 12));
            *p++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (unit & 0x3F));
            ++i;
        } else if (unit < 0xDC00 && i + 1 < size && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            const char32_t point =
                0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            *p++ = static_cast<char>(0xF0 | (point >> 18));
            *p++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (point & 0x3F));
            i += 2;
        } else {
            *p++ = '\\';
            *p++ = 'u';
            *p++ = 'd';
            *p++ = kHexDigits[(unit >> 8) & 0xF];
            *p++ = kHexDigits[(unit >> 4) & 0xF];
            *p++ = kHexDigits[unit & 0xF];
            ++i;
        }
    }
    return p;
}

}  // namespace corvel::base
