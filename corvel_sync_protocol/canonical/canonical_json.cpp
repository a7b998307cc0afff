#include "corvel_sync_protocol/canonical/canonical_json.h"

#include "corvel_sync_protocol/canonical/canonical_reader.h"
#include "corvel_sync_protocol/canonical/canonical_writer.h"

#include "corvel_base/json/json_string.h"
#include "corvel_base/text/utf16.h"
#include "corvel_base/text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvel::sync {

namespace {

using base::JsonValue;

// Appends text to one UTF-8 buffer while counting the UTF-16 code units
// appended, so that an oversized value fails before its whole text is built. It
// decides which rule a faulty value breaks first; values that pass every rule take
// the quicker tryWriteCanonical.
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
        const auto* units = reinterpret_cast<const char16_t*>(text.constData());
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
    return std::all_of(key.begin(), key.end(),
                       [](QChar c) { return isCanonicalKeyUnit(c.unicode()); });
}

ProtocolResult<QByteArray> canonicalBytes(const CanonicalValue& value) {
    if (auto bytes = tryWriteCanonical(value)) {
        return std::move(*bytes);
    }
    ExactCanonicalWriter writer;
    CORVEL_PROTOCOL_TRY(writer.write(value, 0));
    return std::move(writer).finish();
}

ProtocolResult<CanonicalValue> decodeCanonical(QByteArrayView bytes) {
    if (auto value = tryReadCanonical(bytes)) {
        return std::move(*value);
    }
    // Not canonical: the full reader and writer find the first rule broken.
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
