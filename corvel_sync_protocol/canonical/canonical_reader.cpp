#include "corvel_sync_protocol/canonical/canonical_reader.h"

#include "corvel_base/text/utf8.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvel::sync {

namespace {

using base::JsonValue;
using Byte = unsigned char;

// What a canonical text holds after a backslash: the unit it stands for, or 0 for 'u' and for
// letters the writer never puts there.
constexpr std::array<char16_t, 128> kReaderShortEscapes = [] {
    std::array<char16_t, 128> table{};
    table['"'] = u'"';
    table['\\'] = u'\\';
    table['b'] = u'\b';
    table['t'] = u'\t';
    table['n'] = u'\n';
    table['f'] = u'\f';
    table['r'] = u'\r';
    return table;
}();

// Bytes a canonical text holds as themselves: printable ASCII and DEL, but not '"' nor '\'.
constexpr std::array<bool, 256> kReaderPlainBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) {
        table[c] = c != '"' && c != '\\';
    }
    return table;
}();

constexpr std::array<bool, 256> kReaderKeyBytes = [] {
    std::array<bool, 256> table{};
    for (char16_t c = 0; c < 128; ++c) {
        table[c] = isCanonicalKeyUnit(c);
    }
    return table;
}();

constexpr int readerLowerHexValue(Byte c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The end of the run of plain bytes that starts at p.
const Byte* readerPlainRunEnd(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes from 0x80 up compare as negative: below 0x20.
        const __m128i special =
            _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && kReaderPlainBytes[*p]) {
        ++p;
    }
    return p;
}

// The scratch is reused from one read to the next on the same thread, so that the lists of
// each read do not grow it again (and a large request does not make malloc sort out all the
// small blocks the last value freed).
struct ReaderScratch {
    // Per depth: the elements of the lists being read, the keys of the last map.
    std::vector<std::vector<JsonValue>> elements;
    std::vector<std::vector<QString>> keyHints;

    // Keeps room for no more than kMostKeptElements elements, over all depths, between reads.
    void trim() {
        constexpr std::size_t kMostKeptElements = 16'384;
        std::size_t kept = 0;
        for (auto& level : elements) {
            level.clear();
            if (kept + level.capacity() > kMostKeptElements) {
                std::vector<JsonValue>().swap(level);
            }
            kept += level.capacity();
        }
        keyHints.clear();
    }
};

// Reads canonical bytes by recursive descent (the depth is bounded by kCanonicalMaxDepth). With
// Build it also makes the value; a map of more than kMostBuiltMembers members stops it, because
// JsonObject::insert searches the keys before it, and the caller then proves the bytes without
// Build and leaves the value to the JSON module's reader.
template <bool Build>
class CanonicalParser {
public:
    static constexpr qsizetype kMostBuiltMembers = 32;

    CanonicalParser(QByteArrayView bytes, ReaderScratch& scratch)
        : p_(reinterpret_cast<const Byte*>(bytes.data())),
          end_(p_ + bytes.size()),
          elements_(scratch.elements),
          keyHints_(scratch.keyHints) {}

    bool read(JsonValue& value) { return readValue(value, 0) && p_ == end_; }

    bool stoppedAtLargeMap() const { return largeMap_; }

private:
    bool readValue(JsonValue& value, int depth) {
        if (p_ == end_) {
            return false;
        }
        switch (*p_) {
            case '"': {
                ++p_;
                if constexpr (Build) {
                    // JsonValue has no constructor that takes a QString's buffer over, and the
                    // copy it makes costs an atomic count (a full memory barrier) per text. The
                    // text is read straight into the value's own QString instead: the value is
                    // not a const object, so writing through the pointer is sound.
                    value = JsonValue(QString());
                    return readText(const_cast<QString*>(value.toString()));
                } else {
                    return readText(nullptr);
                }
            }
            case '[':
                return depth < kCanonicalMaxDepth && readList(value, depth);
            case '{':
                return depth < kCanonicalMaxDepth && readMap(value, depth);
            case 'n':
                return readLiteral("null", JsonValue(), value);
            case 't':
                return readLiteral("true", JsonValue(true), value);
            case 'f':
                return readLiteral("false", JsonValue(false), value);
            default:
                return false;
        }
    }

    bool readLiteral(const char* word, JsonValue literal, JsonValue& value) {
        const auto size = static_cast<qsizetype>(std::strlen(word));
        if (end_ - p_ < size || std::memcmp(p_, word, static_cast<std::size_t>(size)) != 0) {
            return false;
        }
        p_ += size;
        if constexpr (Build) {
            value = std::move(literal);
        }
        return true;
    }

    bool readList(JsonValue& value, int depth) {
        ++p_;  // '['
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            if constexpr (Build) {
                value = JsonValue(base::JsonArray());
            }
            return true;
        }
        if (static_cast<std::size_t>(depth) >= elements_.size()) {
            elements_.resize(static_cast<std::size_t>(depth) + 1);
        }
        const std::size_t first = elements_[static_cast<std::size_t>(depth)].size();
        for (;;) {
            JsonValue element;
            if (!readValue(element, depth + 1)) {
                return false;
            }
            if constexpr (Build) {
                elements_[static_cast<std::size_t>(depth)].push_back(std::move(element));
            }
            if (p_ == end_) {
                return false;
            }
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != ']') {
                return false;
            }
            ++p_;
            break;
        }
        if constexpr (Build) {
            // A list at this depth holds the scratch from `first` on; lists read inside its
            // elements use the next depth's.
            auto& scratch = elements_[static_cast<std::size_t>(depth)];
            base::JsonArray list(std::make_move_iterator(scratch.begin() + first),
                                 std::make_move_iterator(scratch.end()));
            scratch.resize(first);
            value = JsonValue(std::move(list));
        }
        return true;
    }

    bool readMap(JsonValue& value, int depth) {
        ++p_;  // '{'
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            if constexpr (Build) {
                value = JsonValue(base::JsonObject());
            }
            return true;
        }
        if (static_cast<std::size_t>(depth) >= keyHints_.size()) {
            keyHints_.resize(static_cast<std::size_t>(depth) + 1);
        }
        base::JsonObject map;
        QByteArrayView previous;
        qsizetype count = 0;
        for (;;) {
            const Byte* keyStart = p_ + 1;
            if (p_ == end_ || *p_ != '"') {
                return false;
            }
            const Byte* q = keyStart;
            while (q < end_ && kReaderKeyBytes[*q]) {
                ++q;
            }
            const QByteArrayView key(keyStart, q);
            // Strictly ascending keys: in order, and none twice.
            if (q == end_ || *q != '"' || key.isEmpty() || key.size() > 128 ||
                (count > 0 && !(previous < key)) || end_ - q < 2 || q[1] != ':') {
                return false;
            }
            p_ = q + 2;
            previous = key;
            JsonValue member;
            if (!readValue(member, depth + 1)) {
                return false;
            }
            if constexpr (Build) {
                if (count == kMostBuiltMembers) {
                    largeMap_ = true;
                    return false;
                }
                map.insert(keyText(depth, count, key), std::move(member));
            }
            ++count;
            if (p_ == end_) {
                return false;
            }
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != '}') {
                return false;
            }
            ++p_;
            break;
        }
        if constexpr (Build) {
            value = JsonValue(std::move(map));
        }
        return true;
    }

    // Maps at one depth tend to hold the same keys in the same places (records of one kind): the
    // key text of the last map there is shared when it matches, rather than made again.
    const QString& keyText(int depth, qsizetype index, QByteArrayView key) {
        auto& hints = keyHints_[static_cast<std::size_t>(depth)];
        if (index < static_cast<qsizetype>(hints.size())) {
            QString& hint = hints[static_cast<std::size_t>(index)];
            if (hint.size() == key.size()) {
                const auto* units = reinterpret_cast<const char16_t*>(hint.constData());
                qsizetype i = 0;
                while (i < key.size() && units[i] == static_cast<Byte>(key[i])) {
                    ++i;
                }
                if (i == key.size()) {
                    return hint;
                }
            }
            hint = QString::fromLatin1(key);
            return hint;
        }
        hints.push_back(QString::fromLatin1(key));
        return hints.back();
    }

    // Reads the text after its opening quote, up to and past its closing quote.
    bool readText(QString* out) {
        const Byte* start = p_;
        const Byte* q = readerPlainRunEnd(start, end_);
        if (q < end_ && *q == '"') {
            if constexpr (Build) {
                *out = QString::fromLatin1(reinterpret_cast<const char*>(start), q - start);
            }
            p_ = q + 1;
            return true;
        }
        // Escapes or non-ASCII: the closing quote bounds the number of code units.
        const Byte* close = q;
        while (close < end_ && *close != '"') {
            close += *close == '\\' && end_ - close > 1 ? 2 : 1;
        }
        if (close >= end_) {
            return false;
        }
        char16_t* target = nullptr;
        if constexpr (Build) {
            *out = QString(close - start, Qt::Uninitialized);
            target = reinterpret_cast<char16_t*>(out->data());
            for (const Byte* r = start; r < q; ++r) {
                *target++ = *r;
            }
        }
        auto put = [&target](char16_t unit) {
            if constexpr (Build) {
                *target++ = unit;
            }
        };
        const Byte* r = q;
        while (r < close) {
            const Byte c = *r;
            if (kReaderPlainBytes[c]) {
                put(c);
                ++r;
            } else if (c == '\\') {
                const Byte kind = r[1];
                if (kind == 'u') {
                    // Only control characters without a short form take \u00xx, in lower case.
                    if (close - r < 6 || r[2] != '0' || r[3] != '0') {
                        return false;
                    }
                    const int high = readerLowerHexValue(r[4]);
                    const int low = readerLowerHexValue(r[5]);
                    if (high < 0 || high > 1 || low < 0) {
                        return false;
                    }
                    const auto unit = static_cast<char16_t>(high * 16 + low);
                    if (unit == u'\b' || unit == u'\t' || unit == u'\n' || unit == u'\f' ||
                        unit == u'\r') {
                        return false;  // these have a short form
                    }
                    put(unit);
                    r += 6;
                } else {
                    const char16_t unit = kind < 0x80 ? kReaderShortEscapes[kind] : char16_t(0);
                    if (unit == 0) {
                        return false;
                    }
                    put(unit);
                    r += 2;
                }
            } else if (c < 0x80) {
                return false;  // a raw control character
            } else {
                char32_t point = 0;
                const int length = base::decodeUtf8(r, close, point);
                if (length == 0) {
                    return false;
                }
                if (point >= 0x10000) {
                    put(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
                    put(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
                } else {
                    put(static_cast<char16_t>(point));
                }
                r += length;
            }
        }
        if constexpr (Build) {
            out->resize(target - reinterpret_cast<const char16_t*>(out->constData()));
        }
        p_ = close + 1;
        return true;
    }

    const Byte* p_;
    const Byte* const end_;
    bool largeMap_ = false;
    std::vector<std::vector<JsonValue>>& elements_;
    std::vector<std::vector<QString>>& keyHints_;
};

}  // namespace

std::optional<base::JsonValue> tryReadCanonical(QByteArrayView bytes) {
    if (bytes.size() > kCanonicalMaxBytes) {
        return std::nullopt;
    }
    using Builder = CanonicalParser<true>;
    thread_local ReaderScratch scratch;
    JsonValue value;
    bool stoppedAtLargeMap = false;
    {
        Builder builder(bytes, scratch);
        const bool read = builder.read(value);
        stoppedAtLargeMap = builder.stoppedAtLargeMap();
        // Also drops what a read that failed half-way left behind.
        scratch.trim();
        if (read) {
            return value;
        }
    }
    ReaderScratch unused;
    if (!stoppedAtLargeMap || !CanonicalParser<false>(bytes, unused).read(value)) {
        return std::nullopt;
    }
    // Proven canonical: the JSON module's reader makes the same value, large maps included.
    base::JsonReadOptions options;
    options.maxDepth = kCanonicalMaxDepth;
    options.maxBytes = kCanonicalMaxBytes;
    auto parsed = base::readJson(bytes, options);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

}  // namespace corvel::sync
