#include "corvel_sync_protocol/canonical/canonical_writer.h"

#include "corvel_base/json/json_string.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvel::sync {

namespace {

using base::JsonValue;
using Member = base::JsonObject::Member;

const char16_t* writerUnits(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.constData());
}

// A large value is a tree of small blocks spread over the heap, and writing it waits on memory
// more than it computes. As a list's element is written, these hints fetch what the writer will
// read of the elements a few places ahead: the block of the element kFar places on, and the
// keys and blocks of the children of the element kNear places on, whose own block has arrived
// by then.
const void* writerBlockOf(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::String:
            return value.toString()->constData();
        case JsonValue::Type::Array:
            return value.toArray()->constData();
        case JsonValue::Type::Object:
            return value.toObject()->members().constData();
        default:
            return nullptr;
    }
}

// Every line of a list's or map's block (up to a bound), or the start of a text.
void writerPrefetchBlock(const JsonValue& value) {
    constexpr std::size_t kLine = 64;
    constexpr std::size_t kMostBytes = 8 * kLine;
    std::size_t bytes = 0;
    if (value.type() == JsonValue::Type::Array) {
        bytes = static_cast<std::size_t>(value.toArray()->size()) * sizeof(JsonValue);
    } else if (value.type() == JsonValue::Type::Object) {
        bytes = static_cast<std::size_t>(value.toObject()->size()) * sizeof(Member);
    }
    const auto* block = static_cast<const char*>(writerBlockOf(value));
    __builtin_prefetch(block);
    for (std::size_t offset = kLine; offset < std::min(bytes, kMostBytes); offset += kLine) {
        __builtin_prefetch(block + offset);
    }
}

void writerPrefetchChildren(const JsonValue& value) {
    constexpr qsizetype kMostChildren = 16;
    if (value.type() == JsonValue::Type::Object) {
        const QList<Member>& members = value.toObject()->members();
        const qsizetype size = std::min(members.size(), kMostChildren);
        for (qsizetype i = 0; i < size; ++i) {
            __builtin_prefetch(members[i].first.constData());
            __builtin_prefetch(writerBlockOf(members[i].second));
        }
    } else if (value.type() == JsonValue::Type::Array) {
        const base::JsonArray& list = *value.toArray();
        const qsizetype size = std::min(list.size(), kMostChildren);
        for (qsizetype i = 0; i < size; ++i) {
            __builtin_prefetch(writerBlockOf(list[i]));
        }
    }
}

void writerPrefetchAhead(const JsonValue* values, qsizetype i, qsizetype size) {
    constexpr qsizetype kFar = 8;
    constexpr qsizetype kNear = 4;
    if (i + kFar < size) {
        writerPrefetchBlock(values[i + kFar]);
    }
    if (i + kNear < size) {
        writerPrefetchChildren(values[i + kNear]);
    }
}

#if defined(__SSE2__)
// One bit per byte of packed (units narrowed with unsigned saturation, so that every unit above
// U+00FF becomes 0x00 or 0xFF): set where the unit may stand in a key.
unsigned writerKeyUnitMask(__m128i packed) {
    auto within = [](__m128i bytes, char low, char high) {
        // Bytes from 0x80 up compare as negative: below any bound here.
        return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    // Setting bit 5 folds A-Z onto a-z and nothing else onto them.
    const __m128i letter = within(_mm_or_si128(packed, _mm_set1_epi8(0x20)), 'a', 'z');
    // '-', '.', '0'-'9' and ':' without the '/' among them.
    const __m128i punctuationOrDigit =
        _mm_andnot_si128(_mm_cmpeq_epi8(packed, _mm_set1_epi8('/')), within(packed, '-', ':'));
    const __m128i underscore = _mm_cmpeq_epi8(packed, _mm_set1_epi8('_'));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, punctuationOrDigit), underscore)));
}
#endif

// Key units as a table, for keys too short for a block.
constexpr std::array<bool, 128> kWriterKeyUnits = [] {
    std::array<bool, 128> table{};
    for (char16_t u = 0; u < 128; ++u) {
        table[u] = isCanonicalKeyUnit(u);
    }
    return table;
}();

// Copies a key's units as bytes to out and says whether every one may stand in a key.
bool copyKeyUnits(const char16_t* units, qsizetype size, char* out) {
#if defined(__SSE2__)
    if (size >= 8) {
        // Blocks of eight, the last one ending at the key's end and overlapping the one before.
        unsigned all = 0xFF;
        for (qsizetype i = 0; i < size; i += 8) {
            const qsizetype at = std::min(i, size - 8);
            const __m128i packed = _mm_packus_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at)), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), packed);
            all &= writerKeyUnitMask(packed);
        }
        return (all & 0xFF) == 0xFF;
    }
    if (size >= 4) {
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + size - 4));
        const __m128i packed =
            _mm_packus_epi16(_mm_unpacklo_epi64(head, tail), _mm_setzero_si128());
        const auto bytes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
        const auto first = static_cast<std::uint32_t>(bytes);
        const auto last = static_cast<std::uint32_t>(bytes >> 32);
        std::memcpy(out, &first, 4);
        std::memcpy(out + size - 4, &last, 4);
        return (writerKeyUnitMask(packed) & 0xFF) == 0xFF;
    }
#endif
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80 || !kWriterKeyUnits[unit]) {
            return false;
        }
        out[i] = static_cast<char>(unit);
    }
    return true;
}

// Members ordered by their keys' first four code units, then by the whole key on a tie. Keys that
// pass are ASCII, so code unit order is byte order; one that does not fails the write anyway.
struct WriterEntry {
    std::uint64_t prefix;
    const Member* member;
};

std::uint64_t writerKeyPrefix(const QString& key) {
    return base::jsonKeyOrderPrefix(writerUnits(key), key.size());
}

bool writerEntryLess(const WriterEntry& a, const WriterEntry& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    const QString& x = a.member->first;
    const QString& y = b.member->first;
    return base::jsonKeyUnitsLess(writerUnits(x), x.size(), writerUnits(y), y.size());
}

// Writes a value that passes every canonical rule straight into one growing buffer. The cursor
// is passed along and returned, so that it stays in a register; nullptr says the value broke a
// rule, or might have (more bytes than the bound), and the exact writer runs instead to name the
// first rule broken, so this one never decides an outcome of its own.
//
// The size bound is held without a count per token: a value whose bytes stay within the bound
// also stays within the bound of UTF-16 code units, which are never more than its bytes. The
// bytes written so far are compared with the bound where the buffer runs short, before each text
// (so that a huge text is refused before it is copied) and at the end.
class BufferedCanonicalWriter {
public:
    // Without a sink the buffer grows to hold all the bytes; with one it is handed over in pieces
    // of about kPiece bytes and reused.
    static constexpr qsizetype kPiece = 16'384;

    explicit BufferedCanonicalWriter(const CanonicalSink* sink = nullptr) : sink_(sink) {}

    // The end of the bytes written, or nullptr.
    char* write(const JsonValue& value) {
        char* p = grow(nullptr, sink_ != nullptr ? kPiece : 256);
        p = writeValue(p, value, 0, 0);
        return p != nullptr && p <= limit_ ? p : nullptr;
    }

    QByteArray take(char* end) && {
        out_.resize(end - out_.constData());
        return std::move(out_);
    }

    void flush(char* end) {
        const qsizetype used = end - out_.constData();
        if (used > 0) {
            (*sink_)(QByteArrayView(out_.constData(), used));
        }
    }

private:
    [[gnu::always_inline]] char* room(char* p, qsizetype n) {
        if (end_ - p < n) [[unlikely]] {
            return grow(p, n);
        }
        return p;
    }

    [[gnu::noinline]] char* grow(char* p, qsizetype n) {
        qsizetype used = p == nullptr ? 0 : p - out_.constData();
        if (p != nullptr && p > limit_) {
            return nullptr;
        }
        if (sink_ != nullptr && used > 0) {
            (*sink_)(QByteArrayView(out_.constData(), used));
            handed_ += used;
            used = 0;
        }
        if (out_.size() - used < n) {
            out_.resize(std::max(out_.size() * 2, used + n));
        }
        char* begin = out_.data();
        end_ = begin + out_.size();
        limit_ = begin + (kCanonicalMaxBytes - handed_);
        return begin + used;
    }

    char* writeValue(char* p, const JsonValue& value, int depth, char separator) {
        switch (value.type()) {
            case JsonValue::Type::Null:
                if (p = room(p, 5); p == nullptr) {
                    return nullptr;
                }
                *p = separator;
                p += separator != 0;
                std::memcpy(p, "null", 4);
                return p + 4;
            case JsonValue::Type::Bool:
                if (p = room(p, 6); p == nullptr) {
                    return nullptr;
                }
                *p = separator;
                p += separator != 0;
                if (*value.toBool()) {
                    std::memcpy(p, "true", 4);
                    return p + 4;
                }
                std::memcpy(p, "false", 5);
                return p + 5;
            case JsonValue::Type::String:
                return writeString(p, *value.toString(), separator);
            case JsonValue::Type::Array:
                return depth < kCanonicalMaxDepth ? writeList(p, *value.toArray(), depth, separator)
                                                  : nullptr;
            case JsonValue::Type::Object:
                return depth < kCanonicalMaxDepth
                           ? writeMap(p, value.toObject()->members(), depth, separator)
                           : nullptr;
            case JsonValue::Type::Integer:
            case JsonValue::Type::BigInteger:
            case JsonValue::Type::Real:
                break;
        }
        return nullptr;
    }

    [[gnu::noinline]] char* writeList(char* p, const base::JsonArray& list, int depth,
                                      char separator) {
        if (p = room(p, 3); p == nullptr) {
            return nullptr;
        }
        *p = separator;
        p += separator != 0;
        *p++ = '[';
        const JsonValue* values = list.constData();
        const qsizetype size = list.size();
        for (qsizetype i = 0; i < size; ++i) {
            writerPrefetchAhead(values, i, size);
            if (p = writeValue(p, values[i], depth + 1, i == 0 ? 0 : ','); p == nullptr) {
                return nullptr;
            }
        }
        if (p = room(p, 1); p == nullptr) {
            return nullptr;
        }
        *p++ = ']';
        return p;
    }

    // The key in quotes after the separator, and the colon.
    char* writeKey(char* p, const QString& key, char separator) {
        const qsizetype size = key.size();
        if (size < 1 || size > 128) {
            return nullptr;
        }
        if (p = room(p, size + 4); p == nullptr) {
            return nullptr;
        }
        *p++ = separator;
        *p++ = '"';
        if (!copyKeyUnits(writerUnits(key), size, p)) {
            return nullptr;
        }
        p += size;
        *p++ = '"';
        *p++ = ':';
        return p;
    }

    [[gnu::noinline]] char* writeMap(char* p, const QList<Member>& members, int depth,
                                     char separator) {
        const qsizetype size = members.size();
        if (size == 0) {
            if (p = room(p, 3); p == nullptr) {
                return nullptr;
            }
            *p = separator;
            p += separator != 0;
            std::memcpy(p, "{}", 2);
            return p + 2;
        }
        if (separator != 0) {
            if (p = room(p, 1); p == nullptr) {
                return nullptr;
            }
            *p++ = separator;
        }
        // Frozen maps, the common case, are in order already and only checked.
        constexpr qsizetype kSmallMap = 32;
        std::array<WriterEntry, kSmallMap> small;
        std::vector<WriterEntry> large;
        WriterEntry* order = small.data();
        if (size > kSmallMap) {
            large.resize(static_cast<std::size_t>(size));
            order = large.data();
        }
        const Member* begin = members.constData();
        bool sorted = true;
        for (qsizetype i = 0; i < size; ++i) {
            order[i] = WriterEntry{writerKeyPrefix(begin[i].first), &begin[i]};
            sorted = sorted && (i == 0 || writerEntryLess(order[i - 1], order[i]));
        }
        if (!sorted) {
            if (size <= kSmallMap) {
                for (qsizetype i = 1; i < size; ++i) {
                    const WriterEntry entry = order[i];
                    qsizetype j = i;
                    for (; j > 0 && writerEntryLess(entry, order[j - 1]); --j) {
                        order[j] = order[j - 1];
                    }
                    order[j] = entry;
                }
            } else {
                std::sort(order, order + size, writerEntryLess);
            }
        }
        for (qsizetype i = 0; i < size; ++i) {
            const Member& member = *order[i].member;
            if (p = writeKey(p, member.first, i == 0 ? '{' : ','); p == nullptr) {
                return nullptr;
            }
            if (p = writeValue(p, member.second, depth + 1, 0); p == nullptr) {
                return nullptr;
            }
        }
        if (p = room(p, 1); p == nullptr) {
            return nullptr;
        }
        *p++ = '}';
        return p;
    }

    char* writeString(char* p, const QString& text, char separator) {
        const qsizetype size = text.size();
        // Every unit takes at least one byte: a text that cannot fit is refused before it is
        // copied.
        if (limit_ - p < size + 2 + (separator != 0)) {
            return nullptr;
        }
        if (p = room(p, size * base::kMaxJsonBytesPerUnit + 3); p == nullptr) {
            return nullptr;
        }
        *p = separator;
        p += separator != 0;
        *p++ = '"';
        const char16_t* units = writerUnits(text);
#if defined(__SSE2__)
        if (size >= 4 && size <= 16 &&
            base::json_string_detail::copyShortPlainAscii(units, size, p)) {
            p += size;
            *p++ = '"';
            return p;
        }
#endif
        using base::json_string_detail::kAsciiEscapes;
        using base::json_string_detail::kHexDigits;
        qsizetype i = 0;
        while (i < size) {
            const qsizetype run = base::json_string_detail::copyPlainAscii(units + i, size - i, p);
            p += run;
            i += run;
            if (i == size) {
                break;
            }
            const char16_t unit = units[i];
            if (unit < 0x80) {
                const char escape = kAsciiEscapes[unit];
                if (escape == 1) {
                    std::memcpy(p, "\\u00", 4);
                    p[4] = kHexDigits[unit >> 4];
                    p[5] = kHexDigits[unit & 0xF];
                    p += 6;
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
            } else if (unit < 0xDC00 && size - i > 1 && units[i + 1] >= 0xDC00 &&
                       units[i + 1] <= 0xDFFF) {
                const char32_t point =
                    0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
                *p++ = static_cast<char>(0xF0 | (point >> 18));
                *p++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (point & 0x3F));
                i += 2;
            } else {
                return nullptr;  // an unpaired surrogate
            }
        }
        *p++ = '"';
        return p;
    }

    const CanonicalSink* sink_;
    QByteArray out_;
    char* end_ = nullptr;
    char* limit_ = nullptr;  // where the bytes written reach the size bound
    qsizetype handed_ = 0;   // bytes given to the sink
};

}  // namespace

std::optional<QByteArray> tryWriteCanonical(const base::JsonValue& value) {
    BufferedCanonicalWriter writer;
    char* end = writer.write(value);
    if (end == nullptr) {
        return std::nullopt;
    }
    return std::move(writer).take(end);
}

bool tryStreamCanonical(const base::JsonValue& value, const CanonicalSink& sink) {
    BufferedCanonicalWriter writer(&sink);
    char* end = writer.write(value);
    if (end == nullptr) {
        return false;
    }
    writer.flush(end);
    return true;
}

}  // namespace corvel::sync
