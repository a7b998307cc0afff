#include "corvel_sync_protocol/canonical/canonical_reader.h"

#include "corvel_base/json/json_text_pool.h"
#include "corvel_base/text/utf8.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <array>
#include <cstring>
#include <utility>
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

// Kept per thread from one read to the next, without their texts: map keys per depth (the key
// texts of the last map read there, by position; keys are few and repeat from map to map), and
// the cache of texts read.
struct ReaderScratch {
    struct KeyHint {
        QString text;
        bool pooled = false;  // met in two maps, the key is likely to recur: the pool's copy
    };
    std::vector<std::vector<KeyHint>> levels;

    void release() {
        constexpr std::size_t kMostKeptKeys = 256;
        for (auto& level : levels) {
            level.clear();
            if (level.capacity() > kMostKeptKeys) {
                std::vector<KeyHint>().swap(level);
            }
        }
    }
};

// Reads canonical bytes by recursive descent (the depth is bounded by kCanonicalMaxDepth) and
// builds the value as it goes. Every value is made once, in place at the end of its list or map.
// Lists and maps reserve the size of the last one of their kind read at the same depth, since
// records of one kind tend to follow each other, and give back what a wrong guess left unused.
class CanonicalParser {
public:
    CanonicalParser(QByteArrayView bytes, ReaderScratch& scratch)
        : p_(reinterpret_cast<const Byte*>(bytes.data())),
          end_(p_ + bytes.size()),
          keyHints_(scratch.levels) {
        // Sized once, so that the hints of one depth stay in place while deeper ones are read.
        keyHints_.resize(std::size_t{kCanonicalMaxDepth} + 1);
    }

    bool read(JsonValue& value) {
        return readValue(0,
                         [&value](auto&&... args) {
                             value = JsonValue(std::forward<decltype(args)>(args)...);
                         }) &&
               p_ == end_;
    }

private:
    // Reads one value and hands what makes it to put, which builds it where it belongs.
    template <typename Put>
    bool readValue(int depth, Put&& put) {
        if (p_ == end_) {
            return false;
        }
        switch (*p_) {
            case '"': {
                ++p_;
                QString text;
                if (!readText(text)) {
                    return false;
                }
                put(std::move(text));
                return true;
            }
            case '[': {
                if (depth >= kCanonicalMaxDepth) {
                    return false;
                }
                base::JsonArray list;
                if (!readList(list, depth)) {
                    return false;
                }
                put(std::move(list));
                return true;
            }
            case '{': {
                if (depth >= kCanonicalMaxDepth) {
                    return false;
                }
                QList<base::JsonObject::Member> members;
                if (!readMap(members, depth)) {
                    return false;
                }
                put(base::JsonObject::fromAscendingMembers(std::move(members)));
                return true;
            }
            case 'n':
                return readLiteral("null", 4) && (put(nullptr), true);
            case 't':
                return readLiteral("true", 4) && (put(true), true);
            case 'f':
                return readLiteral("false", 5) && (put(false), true);
            default:
                return false;
        }
    }

    bool readLiteral(const char* word, std::size_t size) {
        if (static_cast<std::size_t>(end_ - p_) < size || std::memcmp(p_, word, size) != 0) {
            return false;
        }
        p_ += size;
        return true;
    }

    template <typename T>
    static void giveBackSlack(QList<T>& list) {
        if (list.capacity() - list.size() > list.size() / 4) {
            list.squeeze();
        }
    }

    bool readList(base::JsonArray& list, int depth) {
        ++p_;  // '['
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        qsizetype& lastSize = lastListSizes_[static_cast<std::size_t>(depth)];
        list.reserve(lastSize);
        for (;;) {
            if (!readValue(depth + 1, [&list](auto&&... args) {
                    list.emplaceBack(std::forward<decltype(args)>(args)...);
                })) {
                return false;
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
        lastSize = list.size();
        giveBackSlack(list);
        return true;
    }

    bool readMap(QList<base::JsonObject::Member>& members, int depth) {
        ++p_;  // '{'
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        qsizetype& lastSize = lastMapSizes_[static_cast<std::size_t>(depth)];
        members.reserve(lastSize);
        QByteArrayView previous;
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
                (!members.isEmpty() && !(previous < key)) || end_ - q < 2 || q[1] != ':') {
                return false;
            }
            p_ = q + 2;
            previous = key;
            const QString& keyText = this->keyText(depth, members.size(), key);
            if (!readValue(depth + 1, [&members, &keyText](auto&&... args) {
                    members.emplaceBack(
                        std::piecewise_construct, std::forward_as_tuple(keyText),
                        std::forward_as_tuple(std::forward<decltype(args)>(args)...));
                })) {
                return false;
            }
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
        lastSize = members.size();
        giveBackSlack(members);
        return true;
    }

    // Maps at one depth tend to hold the same keys in the same places (records of one kind): the
    // key text of the last map there is shared when it matches, rather than made again.
    const QString& keyText(int depth, qsizetype index, QByteArrayView key) {
        auto& hints = keyHints_[static_cast<std::size_t>(depth)];
        if (index < static_cast<qsizetype>(hints.size())) {
            ReaderScratch::KeyHint& hint = hints[static_cast<std::size_t>(index)];
            if (hint.text.size() == key.size()) {
                const auto* units = reinterpret_cast<const char16_t*>(hint.text.constData());
                qsizetype i = 0;
                while (i < key.size() && units[i] == static_cast<Byte>(key[i])) {
                    ++i;
                }
                if (i == key.size()) {
                    if (!hint.pooled) {
                        hint.text = base::JsonTextPool::shared().intern(hint.text);
                        hint.pooled = true;
                    }
                    return hint.text;
                }
            }
            hint = ReaderScratch::KeyHint{QString::fromLatin1(key)};
            return hint.text;
        }
        hints.push_back(ReaderScratch::KeyHint{QString::fromLatin1(key)});
        return hints.back().text;
    }

    // Reads the text after its opening quote, up to and past its closing quote.
    bool readText(QString& out) {
        const Byte* start = p_;
        const Byte* q = readerPlainRunEnd(start, end_);
        const bool plain = q < end_ && *q == '"';
        const Byte* close = q;
        if (!plain) {
            // Escapes or non-ASCII: the closing quote bounds the number of code units.
            while (close < end_ && *close != '"') {
                close += *close == '\\' && end_ - close > 1 ? 2 : 1;
            }
            if (close >= end_) {
                return false;
            }
        }
        if (plain) {
            out = QString::fromLatin1(reinterpret_cast<const char*>(start), q - start);
        } else if (!decodeText(start, q, close, out)) {
            return false;
        }
        p_ = close + 1;
        return true;
    }

    // Decodes the text [start, close) whose bytes before q are plain.
    bool decodeText(const Byte* start, const Byte* q, const Byte* close, QString& out) {
        out = QString(close - start, Qt::Uninitialized);
        char16_t* target = reinterpret_cast<char16_t*>(out.data());
        for (const Byte* r = start; r < q; ++r) {
            *target++ = *r;
        }
        auto put = [&target](char16_t unit) { *target++ = unit; };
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
        out.resize(target - reinterpret_cast<const char16_t*>(out.constData()));
        return true;
    }

    const Byte* p_;
    const Byte* const end_;
    std::vector<std::vector<ReaderScratch::KeyHint>>& keyHints_;
    std::array<qsizetype, kCanonicalMaxDepth + 1> lastListSizes_{};
    std::array<qsizetype, kCanonicalMaxDepth + 1> lastMapSizes_{};
};

}  // namespace

std::optional<base::JsonValue> tryReadCanonical(QByteArrayView bytes) {
    if (bytes.size() > kCanonicalMaxBytes) {
        return std::nullopt;
    }
    thread_local ReaderScratch scratch;
    JsonValue value;
    const bool read = CanonicalParser(bytes, scratch).read(value);
    scratch.release();
    if (!read) {
        return std::nullopt;
    }
    return value;
}

}  // namespace corvel::sync
