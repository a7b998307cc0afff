#include "corvel_sync_protocol/canonical/canonical_writer.h"

#include "corvel_base/json/json_string.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvel::sync {

namespace {

using base::JsonValue;

// A large value is a tree of small blocks spread over the heap, and writing it waits on memory
// more than it computes. These hints fetch the blocks of the values a few steps ahead, one level
// deeper at each step, so that several fetches overlap.

// The text's units, or the list's or map's own block.
void writerPrefetchBlock(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::String:
            __builtin_prefetch(value.toString()->constData());
            break;
        case JsonValue::Type::Array:
            __builtin_prefetch(value.toArray());
            break;
        case JsonValue::Type::Object:
            __builtin_prefetch(value.toObject());
            break;
        default:
            break;
    }
}

void writerPrefetchBytes(const void* data, std::size_t size) {
    constexpr std::size_t kLine = 64;
    constexpr std::size_t kMostLines = 8;
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < std::min(size, kLine * kMostLines); offset += kLine) {
        __builtin_prefetch(bytes + offset);
    }
}

// The elements or members of a list or map whose own block is at hand.
void writerPrefetchStorage(const JsonValue& value) {
    if (value.type() == JsonValue::Type::Array) {
        const auto& list = *value.toArray();
        writerPrefetchBytes(list.constData(),
                            static_cast<std::size_t>(list.size()) * sizeof(JsonValue));
    } else if (value.type() == JsonValue::Type::Object) {
        const auto& members = value.toObject()->members();
        writerPrefetchBytes(members.constData(), static_cast<std::size_t>(members.size()) *
                                                     sizeof(base::JsonObject::Member));
    }
}

// Level 0: the value's block; 1: its storage; 2: its keys and the blocks of its children; 3: their
// storage; and so on, two levels per generation. Each level needs the one before it at hand.
void writerPrefetchLevel(const JsonValue& value, int level) {
    if (level == 0) {
        writerPrefetchBlock(value);
        return;
    }
    if (level == 1) {
        writerPrefetchStorage(value);
        return;
    }
    constexpr qsizetype kMostChildren = 16;
    if (value.type() == JsonValue::Type::Array) {
        const auto& list = *value.toArray();
        for (qsizetype i = 0; i < std::min(list.size(), kMostChildren); ++i) {
            writerPrefetchLevel(list[i], level - 2);
        }
    } else if (value.type() == JsonValue::Type::Object) {
        const auto& members = value.toObject()->members();
        for (qsizetype i = 0; i < std::min(members.size(), kMostChildren); ++i) {
            if (level == 2) {
                __builtin_prefetch(members[i].first.constData());
            }
            writerPrefetchLevel(members[i].second, level - 2);
        }
    }
}

// Hints as the element `i` of a list is about to be written: the deeper the level, the nearer
// the element, so that each level finds the one before it fetched.
void writerPrefetchAhead(const base::JsonArray& list, qsizetype i) {
    constexpr int kLevels = 3;
    constexpr int kStep = 2;
    const qsizetype size = list.size();
    if (i == 0) {
        for (qsizetype j = 0; j < std::min<qsizetype>(size, 8); ++j) {
            writerPrefetchBlock(list[j]);
        }
    }
    for (int level = 0; level < kLevels; ++level) {
        const qsizetype ahead = i + (kLevels - level) * kStep;
        if (ahead < size) {
            writerPrefetchLevel(list[ahead], level);
        }
    }
}

#if defined(__SSE2__)
// A mask with two bits set for each of the eight units that is not printable ASCII, or is '"' or
// '\'.
int writerSpecialUnits(__m128i units) {
    // Units from 0x8000 up compare as negative: below 0x20.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)),
                                  _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F))),
                     _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                  _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
    return _mm_movemask_epi8(special);
}
#endif

// Key units as a table: a key's every unit is tested.
constexpr std::array<bool, 128> kWriterKeyUnits = [] {
    std::array<bool, 128> table{};
    for (char16_t u = 0; u < 128; ++u) {
        table[u] = isCanonicalKeyUnit(u);
    }
    return table;
}();

// Writes a value that passes every canonical rule straight into one growing buffer, with no
// count per token: a value whose bytes stay within the bound also stays within the bound of
// UTF-16 code units, which are never more than its bytes. At anything doubtful (a rule broken,
// or more bytes than the bound) it stops and says so, and the exact writer runs instead to name
// the first rule broken; so it never decides an outcome of its own.
class BufferedCanonicalWriter {
public:
    // Without a sink the buffer grows to hold all the bytes; with one it is handed over in pieces
    // of about kPiece bytes and reused.
    static constexpr qsizetype kPiece = 16'384;

    explicit BufferedCanonicalWriter(const CanonicalSink* sink = nullptr) : sink_(sink) {
        grow(sink_ != nullptr ? kPiece : 256);
    }

    bool write(const JsonValue& value, int depth) {
        switch (value.type()) {
            case JsonValue::Type::Null:
                return putAscii("null", 4);
            case JsonValue::Type::Bool:
                return *value.toBool() ? putAscii("true", 4) : putAscii("false", 5);
            case JsonValue::Type::String:
                return putString(*value.toString());
            case JsonValue::Type::Array:
                return depth < kCanonicalMaxDepth && putList(*value.toArray(), depth);
            case JsonValue::Type::Object:
                return depth < kCanonicalMaxDepth && putMap(*value.toObject(), depth);
            case JsonValue::Type::Integer:
            case JsonValue::Type::BigInteger:
            case JsonValue::Type::Real:
                break;
        }
        return false;
    }

    QByteArray take() && {
        out_.resize(p_ - out_.constData());
        return std::move(out_);
    }

    void flush() {
        const qsizetype used = p_ - out_.constData();
        if (used > 0) {
            (*sink_)(QByteArrayView(out_.constData(), used));
            handed_ += used;
            p_ = out_.data();
            limit_ = p_ + (kCanonicalMaxBytes - handed_);
        }
    }

private:
    // Room for n more bytes within the size bound.
    bool room(qsizetype n) {
        if (limit_ - p_ < n) {
            return false;
        }
        if (end_ - p_ < n) {
            grow(n);
        }
        return true;
    }

    void grow(qsizetype n) {
        if (sink_ != nullptr && p_ != nullptr) {
            flush();
            if (end_ - p_ >= n) {
                return;
            }
        }
        const qsizetype used = p_ == nullptr ? 0 : p_ - out_.constData();
        out_.resize(std::max(std::max<qsizetype>(out_.size() * 2, n), used + n));
        char* begin = out_.data();
        p_ = begin + used;
        end_ = begin + out_.size();
        limit_ = begin + (kCanonicalMaxBytes - handed_);
    }

    bool putAscii(const char* text, qsizetype size) {
        if (!room(size)) {
            return false;
        }
        std::memcpy(p_, text, static_cast<std::size_t>(size));
        p_ += size;
        return true;
    }

    bool putList(const base::JsonArray& list, int depth) {
        if (!room(2)) {
            return false;
        }
        *p_++ = '[';
        const qsizetype size = list.size();
        for (qsizetype i = 0; i < size; ++i) {
            if (i > 0) {
                if (!room(1)) {
                    return false;
                }
                *p_++ = ',';
            }
            writerPrefetchAhead(list, i);
            if (!write(list[i], depth + 1)) {
                return false;
            }
        }
        if (!room(1)) {
            return false;
        }
        *p_++ = ']';
        return true;
    }

    // Keys are held to the key alphabet (ASCII), so comparing code units compares bytes.
    static bool keyLess(const QString& a, const QString& b) {
        const auto* x = reinterpret_cast<const char16_t*>(a.constData());
        const auto* y = reinterpret_cast<const char16_t*>(b.constData());
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (x[i] != y[i]) {
                return x[i] < y[i];
            }
        }
        return a.size() < b.size();
    }

    // The first four code units, the first in the highest bits; shorter keys end in zeros, which
    // sort before any unit a longer key may hold there (a NUL unit ties and is settled by keyLess).
    static std::uint64_t keyPrefix(const QString& key) {
        const auto* units = reinterpret_cast<const char16_t*>(key.constData());
        const qsizetype n = std::min<qsizetype>(key.size(), 4);
        std::uint64_t prefix = 0;
        for (qsizetype i = 0; i < 4; ++i) {
            prefix = (prefix << 16) | (i < n ? units[i] : 0u);
        }
        return prefix;
    }

    bool putKey(const QString& key) {
        const qsizetype size = key.size();
        if (size < 1 || size > 128 || !room(size + 3)) {
            return false;
        }
        const auto* units = reinterpret_cast<const char16_t*>(key.constData());
        char* p = p_;
        *p++ = '"';
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            if (unit >= 0x80 || !kWriterKeyUnits[unit]) {
                return false;
            }
            *p++ = static_cast<char>(unit);
        }
        *p++ = '"';
        *p++ = ':';
        p_ = p;
        return true;
    }

    bool putMap(const base::JsonObject& map, int depth) {
        using Member = base::JsonObject::Member;
        const QList<Member>& members = map.members();
        const qsizetype size = members.size();
        if (!room(2)) {
            return false;
        }
        *p_++ = '{';
        // Members ordered by their keys' first four code units, then by the whole key on a tie.
        // Frozen maps, the common case, are in order already.
        struct Entry {
            std::uint64_t prefix;
            const Member* member;
        };
        constexpr qsizetype kSmallMap = 32;
        std::array<Entry, kSmallMap> small;
        std::vector<Entry> large;
        Entry* order = small.data();
        if (size > kSmallMap) {
            large.resize(static_cast<std::size_t>(size));
            order = large.data();
        }
        auto less = [](const Entry& a, const Entry& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix
                                        : keyLess(a.member->first, b.member->first);
        };
        bool sorted = true;
        for (qsizetype i = 0; i < std::min(size, kSmallMap); ++i) {
            writerPrefetchBlock(members[i].second);
        }
        for (qsizetype i = 0; i < size; ++i) {
            order[i] = Entry{keyPrefix(members[i].first), &members[i]};
            sorted = sorted && (i == 0 || less(order[i - 1], order[i]));
        }
        if (!sorted) {
            if (size <= kSmallMap) {
                for (qsizetype i = 1; i < size; ++i) {
                    const Entry entry = order[i];
                    qsizetype j = i;
                    for (; j > 0 && less(entry, order[j - 1]); --j) {
                        order[j] = order[j - 1];
                    }
                    order[j] = entry;
                }
            } else {
                std::sort(order, order + size, less);
            }
        }
        for (qsizetype i = 0; i < size; ++i) {
            if (i > 0) {
                if (!room(1)) {
                    return false;
                }
                *p_++ = ',';
            }
            if (!putKey(order[i].member->first) || !write(order[i].member->second, depth + 1)) {
                return false;
            }
        }
        if (!room(1)) {
            return false;
        }
        *p_++ = '}';
        return true;
    }

    bool putString(const QString& text) {
        const qsizetype size = text.size();
        // Every unit takes at least one byte.
        if (!room(size + 2)) {
            return false;
        }
        if (end_ - p_ < size * base::kMaxJsonBytesPerUnit + 2) {
            grow(size * base::kMaxJsonBytesPerUnit + 2);
        }
        using base::json_string_detail::kAsciiEscapes;
        using base::json_string_detail::kHexDigits;
        const auto* u = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* const end = u + size;
        char* p = p_;
        *p++ = '"';
        while (u < end) {
#if defined(__SSE2__)
            // Eight, then four units of printable ASCII other than '"' and '\' at a time.
            while (end - u >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
                if (writerSpecialUnits(units) != 0) {
                    break;
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
                u += 8;
                p += 8;
            }
            if (end - u >= 4) {
                const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u));
                if ((writerSpecialUnits(units) & 0xFF) == 0) {
                    const auto bytes = _mm_cvtsi128_si32(_mm_packus_epi16(units, units));
                    std::memcpy(p, &bytes, 4);
                    u += 4;
                    p += 4;
                }
            }
            if (u == end) {
                break;
            }
#endif
            const char16_t unit = *u;
            if (unit < 0x80) {
                const char escape = kAsciiEscapes[unit];
                if (escape == 0) {
                    *p++ = static_cast<char>(unit);
                } else if (escape == 1) {
                    std::memcpy(p, "\\u00", 4);
                    p[4] = kHexDigits[unit >> 4];
                    p[5] = kHexDigits[unit & 0xF];
                    p += 6;
                } else {
                    *p++ = '\\';
                    *p++ = escape;
                }
                ++u;
            } else if (unit < 0x800) {
                *p++ = static_cast<char>(0xC0 | (unit >> 6));
                *p++ = static_cast<char>(0x80 | (unit & 0x3F));
                ++u;
            } else if (unit < 0xD800 || unit > 0xDFFF) {
                *p++ = static_cast<char>(0xE0 | (unit >> 12));
                *p++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (unit & 0x3F));
                ++u;
            } else if (unit < 0xDC00 && end - u > 1 && u[1] >= 0xDC00 && u[1] <= 0xDFFF) {
                const char32_t point =
                    0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(u[1]) - 0xDC00);
                *p++ = static_cast<char>(0xF0 | (point >> 18));
                *p++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (point & 0x3F));
                u += 2;
            } else {
                return false;  // an unpaired surrogate
            }
        }
        *p++ = '"';
        p_ = p;
        return p_ <= limit_;
    }

    const CanonicalSink* sink_;
    QByteArray out_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    char* limit_ = nullptr;
    qsizetype handed_ = 0;  // bytes given to the sink
};

}  // namespace

std::optional<QByteArray> tryWriteCanonical(const base::JsonValue& value) {
    BufferedCanonicalWriter writer;
    if (!writer.write(value, 0)) {
        return std::nullopt;
    }
    return std::move(writer).take();
}

bool tryStreamCanonical(const base::JsonValue& value, const CanonicalSink& sink) {
    BufferedCanonicalWriter writer(&sink);
    if (!writer.write(value, 0)) {
        return false;
    }
    writer.flush();
    return true;
}

}  // namespace corvel::sync
