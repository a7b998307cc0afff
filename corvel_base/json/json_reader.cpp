#include "corvel_base/json/json.h"
#include "corvel_base/json/json_access.h"
#include "corvel_base/text/utf8.h"

#include <QHash>
#include <QSet>

#include <array>
#include <charconv>
#include <cstring>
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

class Reader {
public:
    Reader(QByteArrayView text, const JsonReadOptions& options)
        : begin_(reinterpret_cast<const Byte*>(text.data())),
          p_(begin_),
          end_(begin_ + text.size()),
          options_(options) {}

    std::expected<JsonValue, JsonReadError> read();

private:
    // One open array or object. Frames are reused by later containers at the
    // same depth, so their buffers grow once per read rather than once per container.
    struct Frame {
        bool isObject = false;
        std::vector<JsonValue> elements;
        std::vector<JsonObject::Member> members;
        QString key;           // of the member whose value is being read
        QSet<QString> keySet;  // built only once an object grows past a few keys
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
        while (p_ < end_ && isWhitespace(*p_)) {
            ++p_;
        }
    }

    bool readScalar(JsonValue& value);
    bool readLiteral(const char* word, JsonValue literal, JsonValue& value);
    bool readNumber(JsonValue& value);
    bool readString(QString& out, bool isKey = false);
    bool readKey(Frame& frame);
    JsonValue close(Frame& frame);

    const Byte* const begin_;
    const Byte* p_;
    const Byte* const end_;
    const JsonReadOptions& options_;
    JsonReadError error_{};
    std::vector<Frame> frames_;
    // Keys repeat across the records of a document; sharing one QString per
    // distinct short key saves an allocation per member.
    QHash<QByteArrayView, QString> keyCache_;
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
    std::size_t depth = 0;
    JsonValue value;
    for (;;) {
        skipWhitespace();
        if (p_ < end_ && (*p_ == '[' || *p_ == '{')) {
            if (static_cast<qsizetype>(depth) >= options_.maxDepth) {
                fail(JsonReadErrorCode::TooDeep, p_,
                     QStringLiteral("nested deeper than %1").arg(options_.maxDepth));
                return std::unexpected(error_);
            }
            const bool isObject = *p_ == '{';
            ++p_;
            if (depth == frames_.size()) {
                frames_.emplace_back();
            }
            Frame& frame = frames_[depth++];
            frame.isObject = isObject;
            skipWhitespace();
            if (p_ < end_ && *p_ == (isObject ? '}' : ']')) {
                ++p_;
                --depth;
                value = isObject ? JsonValue(JsonObject()) : JsonValue(JsonArray());
            } else if (isObject) {
                if (!readKey(frame)) {
                    return std::unexpected(error_);
                }
                continue;
            } else {
                continue;
            }
        } else if (!readScalar(value)) {
            return std::unexpected(error_);
        }

        // value is complete: hand it to its container, closing every container
        // that ends right after it.
        for (;;) {
            if (depth == 0) {
                skipWhitespace();
                if (p_ != end_) {
                    fail(JsonReadErrorCode::TrailingData, p_,
                         QStringLiteral("unexpected data after the JSON value"));
                    return std::unexpected(error_);
                }
                return value;
            }
            Frame& frame = frames_[depth - 1];
            if (frame.isObject) {
                frame.members.emplace_back(std::move(frame.key), std::move(value));
            } else {
                frame.elements.push_back(std::move(value));
            }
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
                value = close(frame);
                --depth;
                continue;
            }
            unexpected(frame.isObject ? "',' or '}'" : "',' or ']'");
            return std::unexpected(error_);
        }
    }
}

JsonValue Reader::close(Frame& frame) {
    if (frame.isObject) {
        JsonObject object;
        JsonAccess::members(object) =
            QList<JsonObject::Member>(std::make_move_iterator(frame.members.begin()),
                                      std::make_move_iterator(frame.members.end()));
        frame.members.clear();
        frame.keySet.clear();
        return JsonValue(std::move(object));
    }
    JsonArray array(std::make_move_iterator(frame.elements.begin()),
                    std::make_move_iterator(frame.elements.end()));
    frame.elements.clear();
    return JsonValue(std::move(array));
}

bool Reader::readKey(Frame& frame) {
    skipWhitespace();
    if (p_ == end_ || *p_ != '"') {
        return unexpected("a string key");
    }
    const Byte* keyStart = p_;
    if (!readString(frame.key, true)) {
        return false;
    }
    // A linear search is cheapest for the small objects that are the rule; a
    // set keeps large objects linear overall.
    constexpr qsizetype kLinearLimit = 16;
    const std::vector<JsonObject::Member>& members = frame.members;
    bool duplicate = false;
    if (static_cast<qsizetype>(members.size()) < kLinearLimit) {
        for (const JsonObject::Member& member : members) {
            if (member.first == frame.key) {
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
        frame.keySet.insert(frame.key);
        duplicate = frame.keySet.size() == before;
    }
    if (duplicate) {
        return fail(JsonReadErrorCode::DuplicateKey, keyStart,
                    QStringLiteral("duplicate key \"%1\"").arg(frame.key));
    }
    skipWhitespace();
    if (p_ == end_ || *p_ != ':') {
        return unexpected("':'");
    }
    ++p_;
    return true;
}

bool Reader::readScalar(JsonValue& value) {
    if (p_ == end_) {
        return unexpected("a value");
    }
    switch (*p_) {
        case '"': {
            QString text;
            if (!readString(text)) {
                return false;
            }
            value = JsonValue(std::move(text));
            return true;
        }
        case 't':
            return readLiteral("true", JsonValue(true), value);
        case 'f':
            return readLiteral("false", JsonValue(false), value);
        case 'n':
            return readLiteral("null", JsonValue(), value);
        case '-':
        case '+':
        case '.':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return readNumber(value);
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

bool Reader::readLiteral(const char* word, JsonValue literal, JsonValue& value) {
    const auto length = static_cast<qsizetype>(std::strlen(word));
    if (end_ - p_ < length || std::memcmp(p_, word, static_cast<std::size_t>(length)) != 0) {
        return unexpected("a value");
    }
    p_ += length;
    value = std::move(literal);
    return true;
}

bool Reader::readNumber(JsonValue& value) {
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
    if (*p_ == '0') {
        ++p_;
        if (p_ < end_ && isDigit(*p_)) {
            return invalid("leading zero");
        }
    } else {
        while (p_ < end_ && isDigit(*p_)) {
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
        value = JsonValue(d);
        return true;
    }

    // At most 2^63 in magnitude fits (as a negative); anything beyond is big.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    bool fits = integerEnd - digitsStart <= 19;
    if (fits) {
        for (const Byte* q = digitsStart; q < integerEnd; ++q) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*q - '0');
        }
        fits = negative ? magnitude <= kLimit : magnitude < kLimit;
    }
    if (fits) {
        value = JsonValue(negative ? static_cast<std::int64_t>(0 - magnitude)
                                   : static_cast<std::int64_t>(magnitude));
        return true;
    }
    if (options_.bigIntegers == JsonBigIntegerPolicy::Refuse) {
        return fail(JsonReadErrorCode::IntegerOutOfRange, start,
                    QStringLiteral("integer beyond the 64-bit range"));
    }
    value = JsonValue(JsonBigInteger{
        QByteArray(reinterpret_cast<const char*>(start), static_cast<qsizetype>(p_ - start))});
    return true;
}

bool Reader::readString(QString& out, bool isKey) {
    const Byte* open = p_;
    const Byte* start = p_ + 1;
    const Byte* q = start;
    while (q < end_ && kPlainStringBytes[*q]) {
        ++q;
    }
    if (q < end_ && *q == '"') {
        const QByteArrayView bytes(start, q);
        constexpr qsizetype kLongestCachedKey = 64;
        constexpr qsizetype kMostCachedKeys = 4096;
        if (isKey && bytes.size() <= kLongestCachedKey) {
            if (const auto cached = keyCache_.constFind(bytes); cached != keyCache_.cend()) {
                out = *cached;
            } else {
                out = QString::fromLatin1(bytes);
                if (keyCache_.size() < kMostCachedKeys) {
                    keyCache_.insert(bytes, out);
                }
            }
        } else {
            out = QString::fromLatin1(bytes);
        }
        p_ = q + 1;
        return true;
    }

    // Find the closing quote first: its distance bounds the UTF-16 length, so
    // the text can be decoded straight into its final buffer.
    const Byte* close = q;
    while (close < end_ && *close != '"') {
        close += *close == '\\' && end_ - close > 1 ? 2 : 1;
    }
    if (close == end_) {
        return fail(JsonReadErrorCode::Syntax, open, QStringLiteral("unterminated string"));
    }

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
    p_ = close + 1;
    return true;
}

}  // namespace

std::expected<JsonValue, JsonReadError> readJson(QByteArrayView utf8,
                                                 const JsonReadOptions& options) {
    return Reader(utf8, options).read();
}

}  // namespace corvel::base
