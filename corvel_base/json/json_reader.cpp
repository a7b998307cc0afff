#include "corvel_base/json/json.h"
#include "corvel_base/json/json_access.h"
#include "corvel_base/json/json_text_pool.h"
#include "corvel_base/text/utf8.h"

#include <QSet>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace corvel::base {

namespace {

using Byte = unsigned char;

// Bytes that stand for themselves inside a string: printable ASCII except '"' and '\'.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) {
        table[c] = c != '"' && c != '\\';
    }
    return table;
}();

// The first byte at or after p that does not stand for itself inside a string.
const Byte* skipPlainStringBytes(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
    // Plain bytes are 0x20..0x7F except '"' and '\\': as signed bytes, those above 0x1F.
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
        const __m128i plain = _mm_andnot_si128(special, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        if (mask != 0xFFFF) {
            return p + __builtin_ctz(~mask);
        }
        p += 16;
    }
#endif
    while (p < end && kPlainStringBytes[*p]) {
        ++p;
    }
    return p;
}

bool isDigit(Byte c) {
    return c >= '0' && c <= '9';
}

bool isWhitespace(Byte c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(Byte c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

template <typename T>
void reserveLastSize(QList<T>& list, qsizetype lastSize) {
    if (list.capacity() < lastSize) {
        list.reserve(lastSize);
    }
}

// The list the closed container keeps: the frame's own when it is full or nearly so, which
// leaves the frame empty, or else an exact copy. The frame lets its list go after a copy too:
// kept, a list grown past the size of the containers at its depth would be copied from for
// every one of them, while an empty one is reserved at their size and taken whole.
template <typename T>
QList<T> takeList(QList<T>& list, qsizetype& lastSize) {
    const qsizetype size = list.size();
    lastSize = size;
    if (list.capacity() - size <= size / 4) {
        return std::move(list);
    }
    QList<T> copy(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list = QList<T>();
    return copy;
}

// memcmp for the short texts that keys and repeated values are, without a call.
bool sameBytes(const Byte* a, const Byte* b, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t x[2];
        std::uint64_t y[2];
        std::memcpy(&x[0], a, 8);
        std::memcpy(&x[1], a + n - 8, 8);
        std::memcpy(&y[0], b, 8);
        std::memcpy(&y[1], b + n - 8, 8);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    if (n >= 4 && n < 8) {
        std::uint32_t x[2];
        std::uint32_t y[2];
        std::memcpy(&x[0], a, 4);
        std::memcpy(&x[1], a + n - 4, 4);
        std::memcpy(&y[0], b, 4);
        std::memcpy(&y[1], b + n - 4, 4);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    return std::memcmp(a, b, n) == 0;
}

// Texts repeat across the records of a document: keys, codes, dates, names. A small
// direct-mapped cache of the texts met, found by their bytes in the document, lets a repeat
// share one QString rather than allocate its own. A text met the first time is only noted; met
// again, it is kept in the process's JsonTextPool, whose texts are shared without an atomic
// count, and every later repeat takes that. Direct-mapped, so a miss costs one comparison and
// replaces one entry: unique texts cost little and the memory is fixed.
class JsonTextCache {
public:
    static constexpr qsizetype kLongest = 64;  // bytes between the quotes

    // Slots in proportion to the document, so that a short message does not pay for a large
    // table. A long document has many texts met once (identifiers, references), each of which
    // takes the slot of a kept text it meets, which then has to be read and kept again: up to a
    // few thousand slots, fewer of them meet.
    explicit JsonTextCache(qsizetype documentBytes) {
        const auto wanted =
            static_cast<std::size_t>(std::clamp<qsizetype>(documentBytes / 64, 64, 4096));
        tags_.resize(std::bit_ceil(wanted));
        slots_.resize(tags_.size());
        shift_ = 64 - std::countr_zero(slots_.size());
    }

    // The text of the string body raw[0, size) of the document into out: the kept one when these
    // bytes were met twice before, else what decode(out) makes (it returns false for a fault).
    // The same bytes as a text read before are the same text: they were valid then.
    template <typename Decode>
    bool read(const Byte* raw, qsizetype size, QString& out, Decode&& decode) {
        if (size > kLongest) {
            return decode(out);
        }
        // The first and the last eight bytes (four, or each byte, for shorter texts), with the
        // size: equal tags of texts up to 16 bytes mean equal texts, and longer ones compare
        // their middle too. Tags are kept apart from the texts so that the lookup of every
        // string reads one small, densely packed table.
        Tag tag{};
        tag.size = static_cast<std::uint32_t>(size);
        if (size >= 8) {
            tag.head = load8(raw);
            tag.tail = load8(raw + size - 8);
        } else if (size >= 4) {
            tag.head = load4(raw);
            tag.tail = load4(raw + size - 4);
        } else {
            for (qsizetype i = 0; i < size; ++i) {
                tag.head |= std::uint64_t{raw[i]} << (8 * i);
            }
        }
        // The top bits of a product depend on every bit of the factor: products of the words
        // by odd constants, summed, are independent of one another and so take one
        // multiplication's time rather than a chain of them.
        std::uint64_t h = tag.head * 0x9E3779B97F4A7C15ULL +
                          (tag.tail ^ static_cast<std::uint64_t>(size)) * 0xC2B2AE3D27D4EB4FULL;
        for (qsizetype i = 8; i + 8 < size; i += 8) {
            h += load8(raw + i) * 0x94D049BB133111EBULL;
        }
        const std::size_t index = h >> shift_;
        Tag& known = tags_[index];
        Slot& slot = slots_[index];
        const bool metBefore = known.size == tag.size && known.head == tag.head &&
                               known.tail == tag.tail &&
                               (size <= 16 || sameMiddle(slot.raw, raw, size));
        if (metBefore && slot.kept) {
            out = slot.text;
            return true;
        }
        if (!decode(out)) {
            return false;
        }
        if (metBefore) {
            slot.text = JsonTextPool::shared().intern(out);
            slot.kept = true;
        } else {
            known = tag;
            slot.raw = raw;
            if (slot.kept) {
                slot.kept = false;
                slot.text = QString();
            }
        }
        return true;
    }

private:
    struct Tag {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::uint32_t size = ~std::uint32_t{0};  // matches no text
    };
    struct Slot {
        const Byte* raw = nullptr;
        bool kept = false;  // text holds the text, met at least twice
        QString text;
    };

    // Bytes 8 to size - 8 of two texts of size bytes, 16 < size <= kLongest.
    static bool sameMiddle(const Byte* a, const Byte* b, qsizetype size) {
        std::uint64_t differ = 0;
        for (qsizetype i = 8; i < size - 8; i += 8) {
            differ |= load8(a + i) ^ load8(b + i);
        }
        return differ == 0;
    }
    static std::uint64_t load8(const Byte* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static std::uint32_t load4(const Byte* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    std::vector<Tag> tags_;
    std::vector<Slot> slots_;
    int shift_ = 0;
};

class Reader {
public:
    Reader(QByteArrayView text, const JsonReadOptions& options)
        : begin_(reinterpret_cast<const Byte*>(text.data())),
          p_(begin_),
          end_(begin_ + text.size()),
          options_(options),
          textCache_(text.size()) {}

    std::expected<JsonValue, JsonReadError> read();

private:
    // One open array or object. Values are built in place in the frame's list; a container
    // that fills its list (nearly) to capacity takes the list over when it closes, and the
    // frame reserves the same size for the next container at its depth. Otherwise the
    // container gets an exact copy and the frame keeps its buffer for the next one.
    struct KnownKey {
        QByteArrayView raw;  // as it stands in the text, between the quotes
        QString key;
        bool pooled = false;  // key is the pool's: met in two objects, it is likely to recur
    };

    struct Frame {
        bool isObject = false;
        JsonArray elements;
        QList<JsonObject::Member> members;
        // Of the last array and the last object closed at this depth: arrays and objects often
        // alternate at one depth, each kind with its own size.
        qsizetype lastArraySize = 0;
        qsizetype lastObjectSize = 0;
        QSet<QString> keySet;  // built only once an object grows past a few keys
        // Objects at one depth tend to repeat the keys of the one before, in the same order:
        // the keys of the last object read at this depth (the current one's from where it
        // first differed). They are unique, since that object was accepted; so while every
        // key of the current object matches this list at its own position, no key can repeat.
        // Every key read is in this list at its member's position, so the member whose value
        // is being read takes its key from here.
        std::vector<KnownKey> knownKeys;
        bool keysAsKnown = true;
    };

    bool fail(JsonReadErrorCode code, const Byte* at, QString message) {
        error_ = JsonReadError{code, at - begin_, std::move(message)};
        return false;
    }

    // A stray byte outside a string: report bytes that are not UTF-8 as such.
    bool unexpected(const char* expected) {
        if (p_ == end_) {
            return fail(
                JsonReadErrorCode::Syntax, p_,
                QStringLiteral("unexpected end of text, expected %1").arg(QLatin1String(expected)));
        }
        char32_t point = 0;
        if (*p_ >= 0x80 && decodeUtf8(p_, end_, point) == 0) {
            return fail(JsonReadErrorCode::InvalidUtf8, p_, QStringLiteral("invalid UTF-8"));
        }
        if (p_ == begin_ && end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) {
            return fail(JsonReadErrorCode::Syntax, p_,
                        QStringLiteral("a byte order mark is not allowed"));
        }
        return fail(JsonReadErrorCode::Syntax, p_,
                    QStringLiteral("expected %1").arg(QLatin1String(expected)));
    }

    void skipWhitespace() {
        // Every byte above the space ends the run at once: compact text has no whitespace.
        while (p_ < end_ && *p_ <= ' ' && isWhitespace(*p_)) {
            ++p_;
        }
    }

    // Puts a finished value, made from args, where it belongs: into the innermost open
    // container, or as the result when none is open. Values are built in place, once.
    template <typename... Args>
    void deliver(Args&&... args) {
        if (depth_ == 0) {
            result_ = JsonValue(std::forward<Args>(args)...);
            return;
        }
        Frame& frame = frames_[depth_ - 1];
        if (frame.isObject) {
            frame.members.emplaceBack(
                std::piecewise_construct,
                std::forward_as_tuple(
                    frame.knownKeys[static_cast<std::size_t>(frame.members.size())].key),
                std::forward_as_tuple(std::forward<Args>(args)...));
        } else {
            frame.elements.emplaceBack(std::forward<Args>(args)...);
        }
    }

    // Inlined into the reading loop: most values are scalars and texts, and a call per value
    // costs more than many of them take to read.
    [[gnu::always_inline]] inline bool readScalar();
    bool readLiteral(const char* word);
    bool readNumber();
    [[gnu::always_inline]] inline bool readString(QString& out);
    bool decodeString(const Byte* start, const Byte* q, const Byte* close, QString& out);
    [[gnu::always_inline]] inline bool readKey(Frame& frame);
    bool readAnyKey(Frame& frame);
    bool readColon();
    void close(Frame& frame);

    const Byte* const begin_;
    const Byte* p_;
    const Byte* const end_;
    const JsonReadOptions& options_;
    JsonReadError error_{};
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;  // open containers, the innermost at frames_[depth_ - 1]
    JsonValue result_;
    JsonTextCache textCache_;
};

std::expected<JsonValue, JsonReadError> Reader::read() {
    if (end_ - begin_ > options_.maxBytes) {
        return std::unexpected(
            JsonReadError{JsonReadErrorCode::TooLarge, 0,
                          QStringLiteral("the text has %1 bytes, more than the %2 allowed")
                              .arg(end_ - begin_)
                              .arg(options_.maxBytes)});
    }

    // An explicit stack, so that nesting costs heap rather than call stack.
    for (;;) {
        skipWhitespace();
        if (p_ < end_ && (*p_ == '[' || *p_ == '{')) {
            if (static_cast<qsizetype>(depth_) >= options_.maxDepth) {
                fail(JsonReadErrorCode::TooDeep, p_,
                     QStringLiteral("nested deeper than %1").arg(options_.maxDepth));
                return std::unexpected(error_);
            }
            const bool isObject = *p_ == '{';
            ++p_;
            if (depth_ == frames_.size()) {
                frames_.emplace_back();
            }
            Frame& frame = frames_[depth_++];
            frame.isObject = isObject;
            frame.keysAsKnown = true;
            if (isObject) {
                reserveLastSize(frame.members, frame.lastObjectSize);
            } else {
                reserveLastSize(frame.elements, frame.lastArraySize);
            }
            skipWhitespace();
            if (p_ < end_ && *p_ == (isObject ? '}' : ']')) {
                ++p_;
                --depth_;
                if (isObject) {
                    deliver(JsonObject());
                } else {
                    deliver(JsonArray());
                }
            } else if (isObject) {
                if (!readKey(frame)) {
                    return std::unexpected(error_);
                }
                continue;
            } else {
                continue;
            }
        } else if (!readScalar()) {
            return std::unexpected(error_);
        }

        // A value is complete: close every container that ends right after it.
        for (;;) {
            if (depth_ == 0) {
                skipWhitespace();
                if (p_ != end_) {
                    fail(JsonReadErrorCode::TrailingData, p_,
                         QStringLiteral("unexpected data after the JSON value"));
                    return std::unexpected(error_);
                }
                return std::move(result_);
            }
            Frame& frame = frames_[depth_ - 1];
            skipWhitespace();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                if (frame.isObject && !readKey(frame)) {
                    return std::unexpected(error_);
                }
                break;
            }
            if (p_ < end_ && *p_ == (frame.isObject ? '}' : ']')) {
                ++p_;
                close(frame);
                continue;
            }
            unexpected(frame.isObject ? "',' or '}'" : "',' or ']'");
            return std::unexpected(error_);
        }
    }
}

void Reader::close(Frame& frame) {
    --depth_;
    if (frame.isObject) {
        JsonObject object;
        JsonAccess::members(object) = takeList(frame.members, frame.lastObjectSize);
        frame.keySet.clear();
        deliver(std::move(object));
        return;
    }
    deliver(takeList(frame.elements, frame.lastArraySize));
}

// The rule in compact text, inlined into the reading loop: the key at its position in the last
// object at this depth, straight after the ',' or '{' and followed straight by ':'.
bool Reader::readKey(Frame& frame) {
    const auto position = static_cast<std::size_t>(frame.members.size());
    if (frame.keysAsKnown && position < frame.knownKeys.size()) {
        const KnownKey& known = frame.knownKeys[position];
        const auto size = static_cast<std::size_t>(known.raw.size());
        // The same bytes up to an unescaped quote are the same text: a valid string body
        // never ends inside an escape.
        if (known.pooled && static_cast<std::size_t>(end_ - p_) > size + 2 && p_[0] == '"' &&
            p_[size + 1] == '"' && p_[size + 2] == ':' &&
            sameBytes(p_ + 1, reinterpret_cast<const Byte*>(known.raw.data()), size)) {
            p_ += size + 3;
            return true;
        }
    }
    return readAnyKey(frame);
}

bool Reader::readAnyKey(Frame& frame) {
    skipWhitespace();
    if (p_ == end_ || *p_ != '"') {
        return unexpected("a string key");
    }
    const Byte* keyStart = p_;
    const auto position = static_cast<std::size_t>(frame.members.size());
    if (frame.keysAsKnown && position < frame.knownKeys.size()) {
        const QByteArrayView raw = frame.knownKeys[position].raw;
        const auto size = static_cast<std::size_t>(raw.size());
        // The same bytes up to an unescaped quote are the same text: a valid string body
        // never ends inside an escape.
        if (static_cast<std::size_t>(end_ - keyStart) > size + 1 && keyStart[size + 1] == '"' &&
            sameBytes(keyStart + 1, reinterpret_cast<const Byte*>(raw.data()), size)) {
            KnownKey& known = frame.knownKeys[position];
            if (!known.pooled) {
                known.key = JsonTextPool::shared().intern(known.key);
                known.pooled = true;
            }
            p_ = keyStart + size + 2;
            return readColon();
        }
    }
    QString key;
    if (!readString(key)) {
        return false;
    }

    // A linear search is cheapest for the small objects that are the rule; a
    // set keeps large objects linear overall.
    constexpr qsizetype kLinearLimit = 16;
    const QList<JsonObject::Member>& members = frame.members;
    bool duplicate = false;
    if (static_cast<qsizetype>(members.size()) < kLinearLimit) {
        for (const JsonObject::Member& member : members) {
            if (member.first == key) {
                duplicate = true;
                break;
            }
        }
    } else {
        if (frame.keySet.isEmpty()) {
            frame.keySet.reserve(static_cast<qsizetype>(members.size()) * 2);
            for (const JsonObject::Member& member : members) {
                frame.keySet.insert(member.first);
            }
        }
        const qsizetype before = frame.keySet.size();
        frame.keySet.insert(key);
        duplicate = frame.keySet.size() == before;
    }
    if (duplicate) {
        return fail(JsonReadErrorCode::DuplicateKey, keyStart,
                    QStringLiteral("duplicate key \"%1\"").arg(key));
    }
    if (frame.keysAsKnown) {
        frame.keysAsKnown = false;
        frame.knownKeys.resize(position);
    }
    frame.knownKeys.push_back(KnownKey{QByteArrayView(keyStart + 1, p_ - 1), std::move(key)});
    return readColon();
}

bool Reader::readColon() {
    skipWhitespace();
    if (p_ == end_ || *p_ != ':') {
        return unexpected("':'");
    }
    ++p_;
    return true;
}

bool Reader::readScalar() {
    if (p_ == end_) {
        return unexpected("a value");
    }
    switch (*p_) {
        case '"': {
            QString text;
            if (!readString(text)) {
                return false;
            }
            deliver(std::move(text));
            return true;
        }
        case 't':
            if (!readLiteral("true")) {
                return false;
            }
            deliver(true);
            return true;
        case 'f':
            if (!readLiteral("false")) {
                return false;
            }
            deliver(false);
            return true;
        case 'n':
            if (!readLiteral("null")) {
                return false;
            }
            deliver();
            return true;
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            // Most numbers of a document are short non-negative integers: up to 18 digits
            // always fit, read here without a call. Anything else, or more, is readNumber's.
            const Byte* q = p_;
            std::uint64_t value = 0;
            const Byte* most = q + std::min<qsizetype>(end_ - q, 18);
            while (q < most && isDigit(*q)) {
                value = value * 10 + static_cast<std::uint64_t>(*q - '0');
                ++q;
            }
            if (q == end_ || (!isDigit(*q) && *q != '.' && *q != 'e' && *q != 'E')) {
                p_ = q;
                deliver(static_cast<std::int64_t>(value));
                return true;
            }
            return readNumber();
        }
        case '-':
        case '+':
        case '.':
        case '0':
            return readNumber();
        case 'N':
        case 'I':
            if (QByteArrayView(p_, end_).startsWith("NaN") ||
                QByteArrayView(p_, end_).startsWith("Infinity")) {
                return fail(JsonReadErrorCode::InvalidNumber, p_,
                            QStringLiteral("NaN and Infinity are not JSON numbers"));
            }
            return unexpected("a value");
        default:
            return unexpected("a value");
    }
}

bool Reader::readLiteral(const char* word) {
    const auto length = static_cast<qsizetype>(std::strlen(word));
    if (end_ - p_ < length || std::memcmp(p_, word, static_cast<std::size_t>(length)) != 0) {
        return unexpected("a value");
    }
    p_ += length;
    return true;
}

bool Reader::readNumber() {
    const Byte* start = p_;
    auto invalid = [&](const char* why) {
        return fail(JsonReadErrorCode::InvalidNumber, start,
                    QStringLiteral("invalid number: %1").arg(QLatin1String(why)));
    };
    const bool negative = *p_ == '-';
    if (negative) {
        ++p_;
    }
    if (p_ == end_ || !isDigit(*p_)) {
        return invalid("a number starts with '-' or a digit, and '-' needs a digit after it");
    }
    const Byte* digitsStart = p_;
    // Wraps beyond 19 digits, where it is not used.
    std::uint64_t accumulated = 0;
    if (*p_ == '0') {
        ++p_;
        if (p_ < end_ && isDigit(*p_)) {
            return invalid("leading zero");
        }
    } else {
        while (p_ < end_ && isDigit(*p_)) {
            accumulated = accumulated * 10 + static_cast<std::uint64_t>(*p_ - '0');
            ++p_;
        }
    }
    const Byte* integerEnd = p_;
    bool real = false;
    if (p_ < end_ && *p_ == '.') {
        real = true;
        ++p_;
        if (p_ == end_ || !isDigit(*p_)) {
            return invalid("'.' needs a digit after it");
        }
        while (p_ < end_ && isDigit(*p_)) {
            ++p_;
        }
    }
    const Byte* exponentMark = nullptr;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        real = true;
        exponentMark = p_;
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
            ++p_;
        }
        if (p_ == end_ || !isDigit(*p_)) {
            return invalid("the exponent needs a digit");
        }
        while (p_ < end_ && isDigit(*p_)) {
            ++p_;
        }
    }

    if (real) {
        // from_chars is locale-independent, unlike strtod under a Qt application.
        double d = 0;
        const auto* first = reinterpret_cast<const char*>(start);
        const auto* last = reinterpret_cast<const char*>(p_);
        const auto [ptr, ec] = std::from_chars(first, last, d);
        if (ec == std::errc::result_out_of_range) {
            // Out of range either way: tell a huge magnitude from a tiny one by
            // the position of the first significant digit and the exponent.
            std::int64_t magnitude = -1;
            std::int64_t position = integerEnd - digitsStart - 1;
            for (const Byte* q = digitsStart; q < (exponentMark ? exponentMark : p_); ++q) {
                if (*q == '.') {
                    continue;
                }
                if (*q != '0') {
                    magnitude = position;
                    break;
                }
                --position;
            }
            if (exponentMark) {
                const Byte* q = exponentMark + 1;
                const bool exponentNegative = *q == '-';
                if (*q == '+' || *q == '-') {
                    ++q;
                }
                std::int64_t exponent = 0;
                for (; q < p_ && exponent < 1'000'000'000; ++q) {
                    exponent = exponent * 10 + (*q - '0');
                }
                magnitude += exponentNegative ? -exponent : exponent;
            }
            if (magnitude >= 0) {
                return invalid("beyond the range of a double");
            }
            d = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != last) {
            return invalid("unreadable");
        }
        deliver(d);
        return true;
    }

    // At most 2^63 in magnitude fits (as a negative); anything beyond is big.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    const std::uint64_t magnitude = accumulated;
    bool fits = integerEnd - digitsStart <= 19;
    if (fits) {
        fits = negative ? magnitude <= kLimit : magnitude < kLimit;
    }
    if (fits) {
        deliver(negative ? static_cast<std::int64_t>(0 - magnitude)
                         : static_cast<std::int64_t>(magnitude));
        return true;
    }
    if (options_.bigIntegers == JsonBigIntegerPolicy::Refuse) {
        return fail(JsonReadErrorCode::IntegerOutOfRange, start,
                    QStringLiteral("integer beyond the 64-bit range"));
    }
    deliver(JsonBigInteger{
        QByteArray(reinterpret_cast<const char*>(start), static_cast<qsizetype>(p_ - start))});
    return true;
}

bool Reader::readString(QString& out) {
    const Byte* open = p_;
    const Byte* start = p_ + 1;
    const Byte* q = skipPlainStringBytes(start, end_);
    const bool plain = q < end_ && *q == '"';
    const Byte* close = q;
    if (!plain) {
        // Find the closing quote first: its distance bounds the UTF-16 length, so
        // the text can be decoded straight into its final buffer.
        while (close < end_ && *close != '"') {
            close += *close == '\\' && end_ - close > 1 ? 2 : 1;
        }
        if (close == end_) {
            return fail(JsonReadErrorCode::Syntax, open, QStringLiteral("unterminated string"));
        }
    }

    if (!textCache_.read(start, close - start, out, [&](QString& text) {
            if (plain) {
                text = QString::fromLatin1(QByteArrayView(start, q));
                return true;
            }
            return decodeString(start, q, close, text);
        })) {
        return false;
    }
    p_ = close + 1;
    return true;
}

// Decodes the string body [start, close) whose bytes before q are plain ASCII.
bool Reader::decodeString(const Byte* start, const Byte* q, const Byte* close, QString& out) {
    out = QString(close - start, Qt::Uninitialized);
    char16_t* target = reinterpret_cast<char16_t*>(out.data());
    for (const Byte* r = start; r < q; ++r) {
        *target++ = *r;
    }
    auto invalid = [&](const Byte* at, const char* why) {
        return fail(JsonReadErrorCode::InvalidString, at, QLatin1String(why));
    };
    // Reads the four hex digits of a \u escape at r.
    auto readEscapedUnit = [&](const Byte* r, char16_t& unit) {
        if (close - r < 6 || r[0] != '\\' || r[1] != 'u') {
            return false;
        }
        int result = 0;
        for (int i = 2; i < 6; ++i) {
            const int digit = hexValue(r[i]);
            if (digit < 0) {
                return false;
            }
            result = result * 16 + digit;
        }
        unit = static_cast<char16_t>(result);
        return true;
    };

    const Byte* r = q;
    while (r < close) {
        const Byte c = *r;
        if (kPlainStringBytes[c]) {
            *target++ = c;
            ++r;
        } else if (c == '\\') {
            const Byte kind = r + 1 < close ? r[1] : 0;
            char16_t unit = 0;
            switch (kind) {
                case '"':
                case '\\':
                case '/':
                    unit = kind;
                    break;
                case 'b':
                    unit = u'\b';
                    break;
                case 'f':
                    unit = u'\f';
                    break;
                case 'n':
                    unit = u'\n';
                    break;
                case 'r':
                    unit = u'\r';
                    break;
                case 't':
                    unit = u'\t';
                    break;
                case 'u':
                    if (!readEscapedUnit(r, unit)) {
                        return invalid(r, "a \\u escape needs four hex digits");
                    }
                    if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        return invalid(r, "lone low surrogate escape");
                    }
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        char16_t low = 0;
                        if (!readEscapedUnit(r + 6, low) || low < 0xDC00 || low > 0xDFFF) {
                            return invalid(r, "lone high surrogate escape");
                        }
                        *target++ = unit;
                        unit = low;
                        r += 6;
                    }
                    r += 4;
                    break;
                default:
                    return invalid(r, "unknown escape");
            }
            *target++ = unit;
            r += 2;
        } else if (c < 0x20) {
            return invalid(r, "control character in a string");
        } else {
            char32_t point = 0;
            const int length = decodeUtf8(r, close, point);
            if (length == 0) {
                return fail(JsonReadErrorCode::InvalidUtf8, r, QStringLiteral("invalid UTF-8"));
            }
            if (point >= 0x10000) {
                *target++ = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
                *target++ = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                *target++ = static_cast<char16_t>(point);
            }
            r += length;
        }
    }
    out.resize(target - reinterpret_cast<char16_t*>(out.data()));
    return true;
}

}  // namespace

std::expected<JsonValue, JsonReadError> readJson(QByteArrayView utf8,
                                                 const JsonReadOptions& options) {
    return Reader(utf8, options).read();
}

}  // namespace corvel::base
