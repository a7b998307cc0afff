#pragma once

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvel::base {

// Sorting members by key in UTF-16 code unit order: the first four code units of a key, the first
// in the highest bits (a shorter key ends in zeros), settle most comparisons; a tie is settled on
// the whole key.
inline std::uint64_t jsonKeyOrderPrefix(const char16_t* units, qsizetype size) {
    if (size >= 4) {
        std::uint64_t x;
        std::memcpy(&x, units, sizeof x);
        if constexpr (std::endian::native == std::endian::little) {
            x = (x << 32) | (x >> 32);
            x = ((x & 0x0000FFFF0000FFFFULL) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFULL);
        }
        return x;
    }
    std::uint64_t prefix = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        prefix = (prefix << 16) | (i < size ? units[i] : 0u);
    }
    return prefix;
}

inline bool jsonKeyUnitsLess(const char16_t* a, qsizetype aSize, const char16_t* b,
                             qsizetype bSize) {
    return std::u16string_view(a, static_cast<std::size_t>(aSize)) <
           std::u16string_view(b, static_cast<std::size_t>(bSize));
}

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

#if defined(__SSE2__)
// One bit per byte of packed: set where the byte came from a unit written as itself in one byte
// (U+0020..U+007F except '"' and '\'). packed holds units narrowed by _mm_packus_epi16, which
// reads them as signed and saturates: every unit from U+0080 up becomes 0x00 or a byte >= 0x80,
// so none of them passes.
inline unsigned plainAsciiMask(__m128i packed) noexcept {
    const __m128i printable = _mm_cmpgt_epi8(packed, _mm_set1_epi8(0x1F));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(packed, _mm_set1_epi8('"')),
                                         _mm_cmpeq_epi8(packed, _mm_set1_epi8('\\')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, printable)));
}

inline __m128i loadUnits(const char16_t* units) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}
#endif

#if defined(__SSE2__)
// Copies the plain ASCII units of units[i, size) from i on, in blocks of Block units whose last
// one ends at size and may overlap units already copied (it rewrites them with the same bytes).
// Needs size >= Block; returns the end of the plain run.
template <int Block>
inline qsizetype copyPlainAsciiBlocks(const char16_t* units, qsizetype i, qsizetype size,
                                      char* out) noexcept {
    constexpr unsigned kAll = (1u << Block) - 1;
    while (i < size) {
        const qsizetype at = std::min(i, size - Block);
        __m128i packed;
        if constexpr (Block == 8) {
            packed = _mm_packus_epi16(loadUnits(units + at), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), packed);
        } else {
            static_assert(Block == 4);
            packed = _mm_packus_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + at)),
                                      _mm_setzero_si128());
            const int bytes = _mm_cvtsi128_si32(packed);
            std::memcpy(out + at, &bytes, 4);
        }
        const unsigned mask = plainAsciiMask(packed) & kAll;
        if (mask != kAll) {
            return at + __builtin_ctz(~mask);
        }
        i = at + Block;
    }
    return size;
}
#endif

// Copies the plain ASCII units at the start of units[0, size) as bytes to out and returns how
// many it copied. It may write bytes past those it copied, but never past out + size: the
// caller writes from the returned position on anyway.
inline qsizetype copyPlainAscii(const char16_t* units, qsizetype size, char* out) noexcept {
#if defined(__SSE2__)
    qsizetype i = 0;
    while (size - i >= 16) {
        const __m128i packed = _mm_packus_epi16(loadUnits(units + i), loadUnits(units + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        const unsigned mask = plainAsciiMask(packed);
        if (mask != 0xFFFF) {
            return i + __builtin_ctz(~mask);
        }
        i += 16;
    }
    if (size >= 8) {
        return copyPlainAsciiBlocks<8>(units, i, size, out);
    }
    if (size >= 4) {
        return copyPlainAsciiBlocks<4>(units, i, size, out);
    }
#endif
    for (qsizetype k = 0; k < size; ++k) {
        const char16_t unit = units[k];
        if (unit >= 0x80 || kAsciiEscapes[unit] != 0) {
            return k;
        }
        out[k] = static_cast<char>(unit);
    }
    return size;
}

#if defined(__SSE2__)
// Copies a text of 4 to 16 units that is plain ASCII throughout, with two blocks that overlap
// in the middle and no loop; false, having written some bytes, where any unit is not plain.
[[gnu::always_inline]] inline bool copyShortPlainAscii(const char16_t* units, qsizetype size,
                                                       char* out) noexcept {
    if (size >= 8) {
        const __m128i packed = _mm_packus_epi16(loadUnits(units), loadUnits(units + size - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size - 8), _mm_srli_si128(packed, 8));
        return plainAsciiMask(packed) == 0xFFFF;
    }
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + size - 4));
    const __m128i packed = _mm_packus_epi16(_mm_unpacklo_epi64(head, tail), _mm_setzero_si128());
    const std::uint64_t bytes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
    const auto first = static_cast<std::uint32_t>(bytes);
    const auto last = static_cast<std::uint32_t>(bytes >> 32);
    std::memcpy(out, &first, 4);
    std::memcpy(out + size - 4, &last, 4);
    return (plainAsciiMask(packed) & 0xFF) == 0xFF;
}
#endif

// The body of writeJsonStringBody; with CountUnits it also adds to *utf16Length the number of
// UTF-16 code units the written text holds.
template <bool CountUnits>
[[gnu::always_inline]] inline char* writeBody(const char16_t* units, qsizetype size, char* out,
                                              qsizetype* utf16Length) noexcept {
#if defined(__SSE2__)
    // Most texts of a document are short and plain: names, codes, dates, keys.
    if (size >= 4 && size <= 16 && copyShortPlainAscii(units, size, out)) {
        if constexpr (CountUnits) {
            *utf16Length += size;
        }
        return out + size;
    }
#endif
    char* p = out;
    qsizetype counted = 0;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype run = copyPlainAscii(units + i, size - i, p);
        p += run;
        i += run;
        counted += run;
        if (i == size) {
            break;
        }
        const char16_t unit = units[i];
        if (unit < 0x80) {
            const char escape = kAsciiEscapes[unit];
            if (escape == 1) {
                *p++ = '\\';
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = kHexDigits[unit >> 4];
                *p++ = kHexDigits[unit & 0xF];
                counted += 6;
            } else {
                *p++ = '\\';
                *p++ = escape;
                counted += 2;
            }
            ++i;
        } else if (unit < 0x800) {
            *p++ = static_cast<char>(0xC0 | (unit >> 6));
            *p++ = static_cast<char>(0x80 | (unit & 0x3F));
            ++counted;
            ++i;
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            *p++ = static_cast<char>(0xE0 | (unit >> 12));
            *p++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (unit & 0x3F));
            ++counted;
            ++i;
        } else if (unit < 0xDC00 && i + 1 < size && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            const char32_t point =
                0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            *p++ = static_cast<char>(0xF0 | (point >> 18));
            *p++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (point & 0x3F));
            counted += 2;
            i += 2;
        } else {
            *p++ = '\\';
            *p++ = 'u';
            *p++ = 'd';
            *p++ = kHexDigits[(unit >> 8) & 0xF];
            *p++ = kHexDigits[(unit >> 4) & 0xF];
            *p++ = kHexDigits[unit & 0xF];
            counted += 6;
            ++i;
        }
    }
    if constexpr (CountUnits) {
        *utf16Length += counted;
    }
    return p;
}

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
// output valid UTF-8 and says exactly what the text held. Runs of plain ASCII are copied a
// block at a time. Inline: every string of every JSON text passes through here.
[[gnu::always_inline]] inline char* writeJsonStringBody(const char16_t* units, qsizetype size,
                                                        char* out) noexcept {
    return json_string_detail::writeBody<false>(units, size, out, nullptr);
}

// As above, and adds to utf16Length the number of UTF-16 code units that the written text
// holds: one per unit written raw (two for a surrogate pair) and one per byte of an escape.
// Saves a second pass over the output where a length bound is counted in code units.
[[gnu::always_inline]] inline char* writeJsonStringBody(const char16_t* units, qsizetype size,
                                                        char* out,
                                                        qsizetype& utf16Length) noexcept {
    return json_string_detail::writeBody<true>(units, size, out, &utf16Length);
}

}  // namespace corvel::base
