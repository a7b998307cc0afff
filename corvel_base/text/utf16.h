#pragma once

#include <QStringView>

#include <compare>

namespace corvel::base {

// Orders strings by their UTF-16 code units, as unsigned 16-bit numbers. This
// is not code point order: a supplementary character (surrogates D800-DFFF)
// sorts before U+E000..U+FFFF. Case and locale play no part.
std::strong_ordering compareUtf16(QStringView a, QStringView b) noexcept;

// Strict weak ordering for std::sort, std::map and friends.
struct Utf16Less {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return compareUtf16(a, b) < 0; }
};

// Number of Unicode code points: a surrogate pair counts once, and so does an
// unpaired surrogate (as SQLite's length() does for text it was given).
qsizetype codePointCount(QStringView text) noexcept;

// The index of the first unpaired surrogate of the text; its size when there is none.
qsizetype unpairedSurrogateIndex(QStringView text) noexcept;

// True when the text has no unpaired surrogate, i.e. it can be encoded as UTF-8.
bool isWellFormedUtf16(QStringView text) noexcept;

}  // namespace corvel::base
