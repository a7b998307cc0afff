#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvel::sync {

namespace {

using base::JsonValue;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Appends text to one UTF-8 buffer while counting the UTF-16 code units
// appended, so that an oversized value fails before its whole text is built.
class CanonicalWriter {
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

    void appendUtf8(const char16_t* begin, const char16_t* end) {
        for (const char16_t* p = begin; p < end; ++p) {
            const char32_t unit = *p;
            if (unit < 0x80) {
                out_.append(static_cast<char>(unit));
            } else if (unit < 0x800) {
                out_.append(static_cast<char>(0xC0 | (unit >> 6)));
                out_.append(static_cast<char>(0x80 | (unit & 0x3F)));
            } else if (isHighSurrogate(*p)) {
                // The caller has checked that a low surrogate follows.
                const char32_t point = 0x10000 + ((unit - 0xD800) << 10) + (p[1] - 0xDC00);
                ++p;
                out_.append(static_cast<char>(0xF0 | (point >> 18)));
                out_.append(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
                out_.append(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
                out_.append(static_cast<char>(0x80 | (point & 0x3F)));
            } else {
                out_.append(static_cast<char>(0xE0 | (unit >> 12)));
                out_.append(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
                out_.append(static_cast<char>(0x80 | (unit & 0x3F)));
            }
        }
    }

    ProtocolCheck appendSpan(const char16_t* begin, const char16_t* end) {
        if (begin == end) {
            return {};
        }
        appendUtf8(begin, end);
        return count(end - begin);
    }

    ProtocolCheck writeString(const QString& text) {
        CORVEL_PROTOCOL_TRY(appendChar('"'));
        CORVEL_PROTOCOL_TRY(
            requireProtocol(units_ + text.size() + 1 <= kCanonicalMaxBytes, "message_too_large"));
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* end = units + text.size();
        const char16_t* spanStart = units;
        for (const char16_t* p = units; p < end; ++p) {
            const char16_t unit = *p;
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                if (isHighSurrogate(unit)) {
                    if (p + 1 == end || !isLowSurrogate(p[1])) {
                        return protocolFailure(QStringLiteral("invalid_unicode"));
                    }
                    ++p;
                } else if (isLowSurrogate(unit)) {
                    return protocolFailure(QStringLiteral("invalid_unicode"));
                }
                continue;
            }
            CORVEL_PROTOCOL_TRY(appendSpan(spanStart, p));
            spanStart = p + 1;
            CORVEL_PROTOCOL_TRY(appendEscape(unit));
        }
        CORVEL_PROTOCOL_TRY(appendSpan(spanStart, end));
        return appendChar('"');
    }

    ProtocolCheck appendEscape(char16_t unit) {
        switch (unit) {
            case u'\b':
                return appendAscii("\\b");
            case u'\t':
                return appendAscii("\\t");
            case u'\n':
                return appendAscii("\\n");
            case u'\f':
                return appendAscii("\\f");
            case u'\r':
                return appendAscii("\\r");
            case u'"':
                return appendAscii("\\\"");
            case u'\\':
                return appendAscii("\\\\");
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const char escape[] = {
                    '\\', 'u', '0', '0', kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
                return appendAscii(QByteArrayView(escape, sizeof escape));
            }
        }
    }

    QByteArray out_;
    qsizetype units_ = 0;
};

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool isStrictUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    auto continuation = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        qsizetype length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (qsizetype i = 2; i < length; ++i) {
            if (!continuation(p[i])) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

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
    CanonicalWriter writer;
    CORVEL_PROTOCOL_TRY(writer.write(value, 0));
    return std::move(writer).finish();
}

ProtocolResult<CanonicalValue> decodeCanonical(QByteArrayView bytes) {
    if (bytes.size() > kCanonicalMaxBytes || !isStrictUtf8(bytes)) {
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
