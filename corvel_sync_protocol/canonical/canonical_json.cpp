#include "corvel_sync_protocol/canonical/canonical_json.h"

#include "corvel_base/json/json_string.h"
#include "corvel_base/text/utf16.h"
#include "corvel_base/text/utf8.h"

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

// Appends text to one UTF-8 buffer while counting the UTF-16 code units
// appended, so that an oversized value fails before its whole text is built. It
// decides which rule a faulty value breaks first; values that pass every rule take
// the quicker writer below.
class ExactCanonicalWriter {
public:
    ProtocolCheck write(const JsonValue& value, int depth) {
        if (depth > kCanonicalMaxDepth) {
            return protocolFailure(QStringLiteral("too_deep"));
        }
        switch (value.type()) {
            case JsonValue::Type::Null:
                return appendAscii("null");
            case JsonValue::Type::Bool:
                return appendAscii(*value.toBool() ? "true" : "false");
            case JsonValue::Type::String:
                return writeString(*value.toString());
            case JsonValue::Type::Array:
                return writeList(*value.toArray(), depth);
            case JsonValue::Type::Object:
                return writeMap(*value.toObject(), depth);
            case JsonValue::Type::Integer:
            case JsonValue::Type::BigInteger:
            case JsonValue::Type::Real:
                break;
        }
        return protocolFailure(QStringLiteral("unsupported_json_value"));
    }

    ProtocolResult<QByteArray> finish() && {
        if (out_.size() > kCanonicalMaxBytes) {
            return protocolFailure(QStringLiteral("message_too_large"));
        }
        return std::move(out_);
    }

private:
    ProtocolCheck count(qsizetype units) {
        units_ += units;
        return requireProtocol(units_ <= kCanonicalMaxBytes, "message_too_large");
    }

    ProtocolCheck appendAscii(QByteArrayView text) {
        out_.append(text);
        return count(text.size());
    }

    ProtocolCheck appendChar(char c) {
        out_.append(c);
        return count(1);
    }

    ProtocolCheck writeList(const base::JsonArray& list, int depth) {
        if (depth >= kCanonicalMaxDepth) {
            return protocolFailure(QStringLiteral("too_deep"));
        }
        CORVEL_PROTOCOL_TRY(appendChar('['));
        bool first = true;
        for (const JsonValue& element : list) {
            if (!first) {
                CORVEL_PROTOCOL_TRY(appendChar(','));
            }
            first = false;
            CORVEL_PROTOCOL_TRY(write(element, depth + 1));
        }
        return appendChar(']');
    }

    ProtocolCheck writeMap(const base::JsonObject& map, int depth) {
        if (depth >= kCanonicalMaxDepth) {
            return protocolFailure(QStringLiteral("too_deep"));
        }
        const auto& members = map.members();
        // Every key is tested before anything of the map is written.
        for (const auto& member : members) {
            if (!isCanonicalKey(member.first)) {
                return protocolFailure(QStringLiteral("invalid_key"));
            }
        }
        std::vector<const base::JsonObject::Member*> sorted;
        sorted.reserve(static_cast<std::size_t>(members.size()));
        for (const auto& member : members) {
            sorted.push_back(&member);
        }
        // Valid keys are ASCII, so code unit order is byte order here.
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
            return QStringView(a->first).compare(QStringView(b->first)) < 0;
        });
        CORVEL_PROTOCOL_TRY(appendChar('{'));
        bool first = true;
        for (const auto* member : sorted) {
            if (!first) {
                CORVEL_PROTOCOL_TRY(appendChar(','));
            }
            first = false;
            CORVEL_PROTOCOL_TRY(writeString(member->first));
            CORVEL_PROTOCOL_TRY(appendChar(':'));
            CORVEL_PROTOCOL_TRY(write(member->second, depth + 1));
        }
        return appendChar('}');
    }

    // Appends the escaped text and returns how many UTF-16 code units the appended bytes hold:
    // one for each unit written raw and one for each byte of an escape.
    qsizetype appendStringBody(const char16_t* units, qsizetype size) {
        const qsizetype start = out_.size();
        out_.resize(start + size * base::kMaxJsonBytesPerUnit);
        char* end = base::writeJsonStringBody(units, size, out_.data() + start);
        out_.resize(end - out_.constData());
        qsizetype appended = 0;
        for (const char* p = out_.constData() + start; p < end; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            appended += (byte & 0xC0) != 0x80;  // one per character...
            appended += byte >= 0xF0;           // ...and two for a surrogate pair
        }
        return appended;
    }

    ProtocolCheck writeString(const QString& text) {
        CORVEL_PROTOCOL_TRY(appendChar('"'));
        CORVEL_PROTOCOL_TRY(
            requireProtocol(units_ + text.size() + 1 <= kCanonicalMaxBytes, "message_too_large"));
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype valid = base::unpairedSurrogateIndex(text);
        if (valid < text.size()) {
            // The size bound still comes first for what stands before the last escape ahead of
            // the unpaired surrogate.
            qsizetype counted = valid;
            while (counted > 0 && !base::isJsonEscaped(units[counted - 1])) {
                --counted;
            }
            CORVEL_PROTOCOL_TRY(count(appendStringBody(units, counted)));
            return protocolFailure(QStringLiteral("invalid_unicode"));
        }
        CORVEL_PROTOCOL_TRY(count(appendStringBody(units, text.size())));
        return appendChar('"');
    }

    QByteArray out_;
    qsizetype units_ = 0;
};

// Unit classes of the canonical writer and reader for ASCII: written as itself, a map key unit, or
// one that only an escape may hold.
constexpr std::array<bool, 128> kCanonicalKeyUnits = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c) {
        table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '.' || c == ':' || c == '-';
    }
    return table;
}();

// A large value is a tree of small blocks spread over the heap, and writing it waits on memory
// more than it computes. These hints fetch the blocks of the values a few steps ahead, one level
// deeper at each step, so that several fetches overlap.

// The text's units, or the list's or map's own block.
void prefetchBlock(const JsonValue& value) {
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

void prefetchBytes(const void* data, std::size_t size) {
    constexpr std::size_t kLine = 64;
    constexpr std::size_t kMostLines = 8;
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < std::min(size, kLine * kMostLines); offset += kLine) {
        __builtin_prefetch(bytes + offset);
    }
}

// The elements or members of a list or map whose own block is at hand.
void prefetchStorage(const JsonValue& value) {
    if (value.type() == JsonValue::Type::Array) {
        const auto& list = *value.toArray();
        prefetchBytes(list.constData(), static_cast<std::size_t>(list.size()) * sizeof(JsonValue));
    } else if (value.type() == JsonValue::Type::Object) {
        const auto& members = value.toObject()->members();
        prefetchBytes(members.constData(),
                      static_cast<std::size_t>(members.size()) * sizeof(base::JsonObject::Member));
    }
}

// The keys and the blocks of the children of a list or map whose storage is at hand.
void prefetchChildren(const JsonValue& value) {
    constexpr qsizetype kMostChildren = 16;
    if (value.type() == JsonValue::Type::Array) {
        const auto& list = *value.toArray();
        for (qsizetype i = 0; i < std::min(list.size(), kMostChildren); ++i) {
            prefetchBlock(list[i]);
        }
    } else if (value.type() == JsonValue::Type::Object) {
        const auto& members = value.toObject()->members();
        for (qsizetype i = 0; i < std::min(members.size(), kMostChildren); ++i) {
            __builtin_prefetch(members[i].first.constData());
            prefetchBlock(members[i].second);
        }
    }
}

// Hints as the element `i` of a list is about to be written.
void prefetchAhead(const base::JsonArray& list, qsizetype i) {
    const qsizetype size = list.size();
    if (i == 0) {
        for (qsizetype j = 0; j < std::min<qsizetype>(size, 8); ++j) {
            prefetchBlock(list[j]);
        }
    }
    if (i + 8 < size) {
        prefetchBlock(list[i + 8]);
    }
    if (i + 4 < size) {
        prefetchStorage(list[i + 4]);
    }
    if (i + 2 < size) {
        prefetchChildren(list[i + 2]);
    }
}

// Writes a value that passes every canonical rule straight into one growing buffer, with no
// count per token: a value whose bytes stay within the bound also stays within the bound of
// UTF-16 code units, which are never more than its bytes. At anything doubtful (a rule broken,
// or more bytes than the bound) it stops and says so, and the exact writer runs instead to name
// the first rule broken; so it never decides an outcome of its own.
class FastCanonicalWriter {
public:
    FastCanonicalWriter() { grow(0); }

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
        const qsizetype used = p_ == nullptr ? 0 : p_ - out_.constData();
        out_.resize(std::max(std::max<qsizetype>(out_.size() * 2, 256), used + n));
        char* begin = out_.data();
        p_ = begin + used;
        end_ = begin + out_.size();
        limit_ = begin + kCanonicalMaxBytes;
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
            prefetchAhead(list, i);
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
            if (unit >= 0x80 || !kCanonicalKeyUnits[unit]) {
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
            prefetchBlock(members[i].second);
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
            // Eight units of printable ASCII other than '"' and '\' at a time.
            while (end - u >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
                // Units from 0x8000 up compare as negative: below 0x20.
                const __m128i special =
                    _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)),
                                              _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F))),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                              _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
                if (_mm_movemask_epi8(special) != 0) {
                    break;
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
                u += 8;
                p += 8;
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

    QByteArray out_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

// Depth of lists and maps outside string literals, before anything is parsed.
bool nestsAtMostMaxDepth(QByteArrayView bytes) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kCanonicalMaxDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

int hexDigitValue(char c) {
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

// A \u escape of a surrogate that the reader refused starts at `offset`: valid
// JSON text that has no Unicode string form.
bool isSurrogateEscapeAt(QByteArrayView bytes, qsizetype offset) {
    if (offset < 0 || bytes.size() - offset < 6 || bytes[offset] != '\\' ||
        bytes[offset + 1] != 'u') {
        return false;
    }
    int unit = 0;
    for (qsizetype i = offset + 2; i < offset + 6; ++i) {
        const int digit = hexDigitValue(bytes[i]);
        if (digit < 0) {
            return false;
        }
        unit = unit * 16 + digit;
    }
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// A number of the JSON grammar starts at `offset` (one the reader refused for its
// range): valid JSON text, but no canonical value.
bool isJsonNumberAt(QByteArrayView bytes, qsizetype offset) {
    auto digit = [&](qsizetype i) {
        return i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9';
    };
    qsizetype i = offset;
    if (i < 0 || i >= bytes.size()) {
        return false;
    }
    if (bytes[i] == '-') {
        ++i;
    }
    if (!digit(i)) {
        return false;
    }
    if (bytes[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            ++i;
        }
    }
    if (i < bytes.size() && bytes[i] == '.') {
        ++i;
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    if (i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E')) {
        ++i;
        if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) {
            ++i;
        }
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    return i == bytes.size() || !digit(i);
}

ProtocolFormatError readFailure(const base::JsonReadError& error, QByteArrayView bytes) {
    using Code = base::JsonReadErrorCode;
    switch (error.code) {
        case Code::TooLarge:
        case Code::InvalidUtf8:
            return {QStringLiteral("invalid_bytes")};
        case Code::TooDeep:
            return {QStringLiteral("too_deep")};
        case Code::DuplicateKey:
            // A reader that kept one of the two would re-encode other bytes.
            return {QStringLiteral("noncanonical_json")};
        case Code::InvalidString:
            if (isSurrogateEscapeAt(bytes, error.offset)) {
                return {QStringLiteral("invalid_unicode")};
            }
            break;
        case Code::IntegerOutOfRange:
        case Code::InvalidNumber:
            if (isJsonNumberAt(bytes, error.offset)) {
                return {QStringLiteral("unsupported_json_value")};
            }
            break;
        case Code::Syntax:
        case Code::TrailingData:
            break;
    }
    return {QStringLiteral("invalid_json")};
}

JsonValue frozenCopy(const JsonValue& value) {
    if (const auto* list = value.toArray()) {
        base::JsonArray copy;
        copy.reserve(list->size());
        for (const JsonValue& element : *list) {
            copy.append(frozenCopy(element));
        }
        return JsonValue(std::move(copy));
    }
    if (const auto* map = value.toObject()) {
        std::vector<const base::JsonObject::Member*> sorted;
        sorted.reserve(static_cast<std::size_t>(map->size()));
        for (const auto& member : map->members()) {
            sorted.push_back(&member);
        }
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
            return QStringView(a->first).compare(QStringView(b->first)) < 0;
        });
        base::JsonObject copy;
        for (const auto* member : sorted) {
            copy.insert(member->first, frozenCopy(member->second));
        }
        return JsonValue(std::move(copy));
    }
    return value;
}

}  // namespace

bool isCanonicalKey(QStringView key) noexcept {
    if (key.isEmpty() || key.size() > 128) {
        return false;
    }
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                             (u >= u'0' && u <= u'9') || u == u'_' || u == u'.' || u == u':' ||
                             u == u'-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

ProtocolResult<QByteArray> canonicalBytes(const CanonicalValue& value) {
    FastCanonicalWriter fast;
    if (fast.write(value, 0)) {
        return std::move(fast).take();
    }
    ExactCanonicalWriter writer;
    CORVEL_PROTOCOL_TRY(writer.write(value, 0));
    return std::move(writer).finish();
}

ProtocolResult<CanonicalValue> decodeCanonical(QByteArrayView bytes) {
    if (bytes.size() > kCanonicalMaxBytes || !base::isStrictUtf8(bytes)) {
        return protocolFailure(QStringLiteral("invalid_bytes"));
    }
    if (!nestsAtMostMaxDepth(bytes)) {
        return protocolFailure(QStringLiteral("too_deep"));
    }
    base::JsonReadOptions options;
    options.maxDepth = kCanonicalMaxDepth;
    options.maxBytes = kCanonicalMaxBytes;
    options.bigIntegers = base::JsonBigIntegerPolicy::KeepAsText;
    auto parsed = base::readJson(bytes, options);
    if (!parsed) {
        return std::unexpected(readFailure(parsed.error(), bytes));
    }
    auto encoded = canonicalBytes(*parsed);
    if (!encoded) {
        return std::unexpected(std::move(encoded).error());
    }
    if (QByteArrayView(*encoded) != bytes) {
        return protocolFailure(QStringLiteral("noncanonical_json"));
    }
    // Equal bytes mean every map was read in ascending key order: already frozen.
    return std::move(*parsed);
}

ProtocolResult<CanonicalValue> freezeCanonical(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(canonicalBytes(value));
    return frozenCopy(value);
}

}  // namespace corvel::sync
