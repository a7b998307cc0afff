#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvel::engine {

// Copies the leading UTF-16 units that a JSON string holds as themselves in
// one byte each (U+0020 to U+007F other than '"' and '\') to out as bytes, and
// returns how many it copied. Texts of ids are nearly always all such units:
// they are checked and narrowed eight at a time.
inline qsizetype copyPlainJsonUnits(const char16_t* units, qsizetype size, char* out) noexcept {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i plainCount = _mm_set1_epi16(0x80 - 0x20);
    const __m128i minusOne = _mm_set1_epi16(-1);
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        // Below U+0020 the offset is negative; from U+0080 up it is at least
        // 0x60, or negative once it passes 0x7FFF.
        const __m128i offset = _mm_sub_epi16(v, space);
        const __m128i inRange =
            _mm_and_si128(_mm_cmpgt_epi16(offset, minusOne), _mm_cmplt_epi16(offset, plainCount));
        const __m128i special =
            _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash));
        if (_mm_movemask_epi8(_mm_andnot_si128(special, inRange)) != 0xFFFF) {
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x20 || unit >= 0x80 || unit == u'"' || unit == u'\\') {
            break;
        }
        out[i] = static_cast<char>(unit);
    }
    return i;
}

}  // namespace corvel::engine
