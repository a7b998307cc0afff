#include "corvel_base/json/json.h"
#include "corvel_base/json/json_access.h"
#include "corvel_base/json/json_string.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace corvel::base {

namespace {

// Appends into a byte array through a raw cursor: QByteArray::append per byte
// costs a capacity and detach check each time.
class ByteSink {
public:
    // Room for n more bytes; returns the cursor, to be moved on with advanceTo.
    char* reserve(qsizetype n) {
        if (end_ - cursor_ < n) [[unlikely]] {
            grow(n);
        }
        return cursor_;
    }
    void advanceTo(char* cursor) { cursor_ = cursor; }

    void put(char c) { *reserve(1) = c, ++cursor_; }

    template <std::size_t N>
    void putLiteral(const char (&text)[N]) {
        std::memcpy(reserve(N - 1), text, N - 1);
        cursor_ += N - 1;
    }

    void append(const char* data, qsizetype n) {
        std::memcpy(reserve(n), data, static_cast<std::size_t>(n));
        cursor_ += n;
    }

    QByteArray take() {
        out_.resize(used());
        cursor_ = end_ = nullptr;
        return std::move(out_);
    }

private:
    qsizetype used() const { return cursor_ ? cursor_ - out_.constData() : 0; }

    [[gnu::noinline]] void grow(qsizetype n) {
        const qsizetype used = this->used();
        const qsizetype capacity = std::max({used + n, out_.size() * 2, qsizetype{4096}});
        out_.resize(capacity);
        cursor_ = out_.data() + used;
        end_ = out_.data() + capacity;
    }

    QByteArray out_;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
};

// Python's repr(float): the shortest digits that read back to the same double,
// in positional form for decimal exponents -4 to 15 and scientific form outside.
void writeReal(ByteSink& sink, double value) {
    char scientific[32];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                      std::chars_format::scientific);
    const std::string_view text(scientific, static_cast<std::size_t>(result.ptr - scientific));

    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const bool negative = mantissa.front() == '-';
    if (negative) {
        mantissa.remove_prefix(1);
    }
    char digits[20];
    int digitCount = 0;
    for (char c : mantissa) {
        if (c != '.') {
            digits[digitCount++] = c;
        }
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);

    char* p = sink.reserve(40);
    if (negative) {
        *p++ = '-';
    }
    if (exponent >= -4 && exponent < 16) {
        const int pointAt = exponent + 1;  // digits before the decimal point
        if (pointAt <= 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = pointAt; i < 0; ++i) {
                *p++ = '0';
            }
            p = std::copy(digits, digits + digitCount, p);
        } else if (pointAt >= digitCount) {
            p = std::copy(digits, digits + digitCount, p);
            for (int i = digitCount; i < pointAt; ++i) {
                *p++ = '0';
            }
            *p++ = '.';
            *p++ = '0';
        } else {
            p = std::copy(digits, digits + pointAt, p);
            *p++ = '.';
            p = std::copy(digits + pointAt, digits + digitCount, p);
        }
    } else {
        *p++ = digits[0];
        if (digitCount > 1) {
            *p++ = '.';
            p = std::copy(digits + 1, digits + digitCount, p);
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            *p++ = '0';
        }
        p = std::to_chars(p, p + 4, magnitude).ptr;
    }
    sink.advanceTo(p);
}

// Texts up to this many units are written after one reservation for all of their bytes; longer
// ones chunk by chunk, so that a large text does not reserve six times its length at once.
constexpr qsizetype kStringChunk = 4096;

const char16_t* unitsOf(const QString& text) {
    // Not utf16(): on a literal it reallocates to add a terminator, a write to a
    // value that other threads may be reading.
    return reinterpret_cast<const char16_t*>(text.constData());
}

void writeLongString(ByteSink& sink, const QString& text) {
    const char16_t* units = unitsOf(text);
    const qsizetype size = text.size();
    sink.put('"');
    qsizetype i = 0;
    while (i < size) {
        qsizetype stop = std::min(size, i + kStringChunk);
        // A surrogate pair stays in one chunk; its four bytes fit in the room of two units.
        if (stop < size && units[stop - 1] >= 0xD800 && units[stop - 1] <= 0xDBFF) {
            ++stop;
        }
        char* p = sink.reserve((stop - i) * kMaxJsonBytesPerUnit);
        sink.advanceTo(writeJsonStringBody(units + i, stop - i, p));
        i = stop;
    }
    sink.put('"');
}

// Writes the text in quotes, after the separator and before the terminator when there are.
[[gnu::always_inline]] inline void writeString(ByteSink& sink, const QString& text,
                                               char separator = 0, char terminator = 0) {
    const qsizetype size = text.size();
    if (size > kStringChunk) [[unlikely]] {
        if (separator != 0) {
            sink.put(separator);
        }
        writeLongString(sink, text);
        if (terminator != 0) {
            sink.put(terminator);
        }
        return;
    }
    char* p = sink.reserve(size * kMaxJsonBytesPerUnit + 4);
    *p = separator;
    p += separator != 0;
    *p++ = '"';
    p = writeJsonStringBody(unitsOf(text), size, p);
    *p++ = '"';
    *p = terminator;
    p += terminator != 0;
    sink.advanceTo(p);
}

bool codeUnitLess(const JsonObject::Member* a, const JsonObject::Member* b) {
    const std::u16string_view x(unitsOf(a->first), static_cast<std::size_t>(a->first.size()));
    const std::u16string_view y(unitsOf(b->first), static_cast<std::size_t>(b->first.size()));
    return x < y;
}

template <bool Sorted>
void writeValue(ByteSink& sink, const JsonValue& value);

template <bool Sorted>
void writeMember(ByteSink& sink, const JsonObject::Member& member, bool first) {
    writeString(sink, member.first, first ? '{' : ',', ':');
    writeValue<Sorted>(sink, member.second);
}

template <bool Sorted>
void writeObject(ByteSink& sink, const QList<JsonObject::Member>& members) {
    if (members.isEmpty()) {
        sink.putLiteral("{}");
        return;
    }
    if constexpr (Sorted) {
        // Most objects are small: sort pointers on the stack rather than allocate per object.
        constexpr qsizetype kOnStack = 32;
        std::array<const JsonObject::Member*, kOnStack> onStack;
        std::vector<const JsonObject::Member*> onHeap;
        const qsizetype size = members.size();
        const JsonObject::Member** order = onStack.data();
        if (size > kOnStack) {
            onHeap.resize(static_cast<std::size_t>(size));
            order = onHeap.data();
        }
        for (qsizetype i = 0; i < size; ++i) {
            order[i] = &members[i];
        }
        std::sort(order, order + size, codeUnitLess);
        for (qsizetype i = 0; i < size; ++i) {
            writeMember<Sorted>(sink, *order[i], i == 0);
        }
    } else {
        for (qsizetype i = 0; i < members.size(); ++i) {
            writeMember<Sorted>(sink, members[i], i == 0);
        }
    }
    sink.put('}');
}

template <bool Sorted>
void writeArray(ByteSink& sink, const JsonArray& array) {
    sink.put('[');
    const qsizetype size = array.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (i > 0) {
            sink.put(',');
        }
        writeValue<Sorted>(sink, array[i]);
    }
    sink.put(']');
}

template <bool Sorted>
void writeValue(ByteSink& sink, const JsonValue& value) {
    const auto& data = JsonAccess::data(value);
    switch (static_cast<JsonValue::Type>(data.index())) {
        case JsonValue::Type::Null:
            sink.putLiteral("null");
            return;
        case JsonValue::Type::Bool:
            if (*std::get_if<bool>(&data)) {
                sink.putLiteral("true");
            } else {
                sink.putLiteral("false");
            }
            return;
        case JsonValue::Type::Integer: {
            char* p = sink.reserve(24);
            sink.advanceTo(std::to_chars(p, p + 24, *std::get_if<std::int64_t>(&data)).ptr);
            return;
        }
        case JsonValue::Type::BigInteger: {
            const QByteArray& decimal = std::get_if<JsonBigInteger>(&data)->decimal;
            sink.append(decimal.constData(), decimal.size());
            return;
        }
        case JsonValue::Type::Real:
            writeReal(sink, *std::get_if<double>(&data));
            return;
        case JsonValue::Type::String:
            writeString(sink, *std::get_if<QString>(&data));
            return;
        case JsonValue::Type::Array:
            writeArray<Sorted>(sink, *std::get_if<JsonArray>(&data));
            return;
        case JsonValue::Type::Object:
            writeObject<Sorted>(sink, std::get_if<JsonObject>(&data)->members());
            return;
    }
}

}  // namespace

QByteArray writeCompactJson(const JsonValue& value) {
    ByteSink sink;
    writeValue<false>(sink, value);
    return sink.take();
}

QByteArray writeSortedJson(const JsonValue& value) {
    ByteSink sink;
    writeValue<true>(sink, value);
    return sink.take();
}

}  // namespace corvel::base
