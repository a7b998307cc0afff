#include "corvel_base/json/json.h"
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
    void reserve(qsizetype n) {
        if (end_ - cursor_ < n) {
            grow(n);
        }
    }

    // Callers reserve first.
    char* cursor() { return cursor_; }
    void advanceTo(char* cursor) { cursor_ = cursor; }
    void put(char c) { *cursor_++ = c; }

    void append(const char* data, qsizetype n) {
        reserve(n);
        std::memcpy(cursor_, data, static_cast<std::size_t>(n));
        cursor_ += n;
    }

    QByteArray take() {
        out_.resize(used());
        cursor_ = end_ = nullptr;
        return std::move(out_);
    }

private:
    qsizetype used() const { return cursor_ ? cursor_ - out_.constData() : 0; }

    void grow(qsizetype n) {
        const qsizetype used = this->used();
        const qsizetype capacity = std::max({used + n, out_.size() * 2, qsizetype{256}});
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

    sink.reserve(40);
    char* p = sink.cursor();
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

void writeString(ByteSink& sink, const QString& text) {
    // Not utf16(): on a literal it reallocates to add a terminator, a write to a
    // value that other threads may be reading.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    sink.reserve(1);
    sink.put('"');
    // Reserving per chunk keeps a large text from reserving six times its length at once.
    constexpr qsizetype kChunk = 4096;
    qsizetype i = 0;
    while (i < size) {
        qsizetype stop = std::min(size, i + kChunk);
        // A surrogate pair stays in one chunk; its four bytes fit in the room of two units.
        if (stop < size && units[stop - 1] >= 0xD800 && units[stop - 1] <= 0xDBFF) {
            ++stop;
        }
        sink.reserve((stop - i) * kMaxJsonBytesPerUnit);
        sink.advanceTo(writeJsonStringBody(units + i, stop - i, sink.cursor()));
        i = stop;
    }
    sink.reserve(1);
    sink.put('"');
}

bool codeUnitLess(const JsonObject::Member* a, const JsonObject::Member* b) {
    const std::u16string_view x(reinterpret_cast<const char16_t*>(a->first.constData()),
                                static_cast<std::size_t>(a->first.size()));
    const std::u16string_view y(reinterpret_cast<const char16_t*>(b->first.constData()),
                                static_cast<std::size_t>(b->first.size()));
    return x < y;
}

template <bool Sorted>
void writeValue(ByteSink& sink, const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::Null:
            sink.append("null", 4);
            return;
        case JsonValue::Type::Bool:
            if (*value.toBool()) {
                sink.append("true", 4);
            } else {
                sink.append("false", 5);
            }
            return;
        case JsonValue::Type::Integer: {
            sink.reserve(24);
            const std::int64_t integer = *value.toInteger();
            sink.advanceTo(std::to_chars(sink.cursor(), sink.cursor() + 24, integer).ptr);
            return;
        }
        case JsonValue::Type::BigInteger: {
            const QByteArray& decimal = value.toBigInteger()->decimal;
            sink.append(decimal.constData(), decimal.size());
            return;
        }
        case JsonValue::Type::Real:
            writeReal(sink, *value.toReal());
            return;
        case JsonValue::Type::String:
            writeString(sink, *value.toString());
            return;
        case JsonValue::Type::Array: {
            const JsonArray& array = *value.toArray();
            sink.append("[", 1);
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i > 0) {
                    sink.append(",", 1);
                }
                writeValue<Sorted>(sink, array[i]);
            }
            sink.append("]", 1);
            return;
        }
        case JsonValue::Type::Object: {
            const QList<JsonObject::Member>& members = value.toObject()->members();
            auto writeMember = [&sink](const JsonObject::Member& member, bool first) {
                if (!first) {
                    sink.append(",", 1);
                }
                writeString(sink, member.first);
                sink.append(":", 1);
                writeValue<Sorted>(sink, member.second);
            };
            sink.append("{", 1);
            if constexpr (Sorted) {
                std::vector<const JsonObject::Member*> order;
                order.reserve(static_cast<std::size_t>(members.size()));
                for (const JsonObject::Member& member : members) {
                    order.push_back(&member);
                }
                std::sort(order.begin(), order.end(), codeUnitLess);
                for (std::size_t i = 0; i < order.size(); ++i) {
                    writeMember(*order[i], i == 0);
                }
            } else {
                for (qsizetype i = 0; i < members.size(); ++i) {
                    writeMember(members[i], i == 0);
                }
            }
            sink.append("}", 1);
            return;
        }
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
