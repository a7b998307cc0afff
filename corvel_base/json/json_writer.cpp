#include "corvel_base/json/json.h"
#include "corvel_base/json/json_access.h"
#include "corvel_base/json/json_string.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvel::base {

namespace {

// What the writers read of a value, in one place: the stored alternative, without a call per
// accessor. Each is called only once the type is known.
const QString& writerString(const JsonValue& value) {
    return JsonAccess::string(value);
}
const JsonArray& writerArray(const JsonValue& value) {
    return JsonAccess::array(value);
}
const QList<JsonObject::Member>& writerMembers(const JsonValue& value) {
    return JsonAccess::object(value).members();
}
std::int64_t writerInteger(const JsonValue& value) {
    return JsonAccess::integer(value);
}
double writerReal(const JsonValue& value) {
    return JsonAccess::real(value);
}
bool writerBool(const JsonValue& value) {
    return JsonAccess::boolean(value);
}
const QByteArray& writerBigInteger(const JsonValue& value) {
    return JsonAccess::bigInteger(value).decimal;
}

const char16_t* unitsOf(const QString& text) {
    // Not utf16(): on a literal it reallocates to add a terminator, a write to a
    // value that other threads may be reading.
    return reinterpret_cast<const char16_t*>(text.constData());
}

// One growing buffer written through a cursor that the writing functions pass along and return,
// so that it stays in a register: a cursor kept in this object would be reloaded after every
// byte stored, as a char store may alias it. Each piece checks for its room once; the buffer
// doubles when it runs short.
class JsonOutput {
public:
    char* start() { return grow(nullptr, 4096); }

    [[gnu::always_inline]] char* room(char* p, qsizetype n) {
        if (end_ - p < n) [[unlikely]] {
            return grow(p, n);
        }
        return p;
    }

    QByteArray take(char* p) && {
        out_.resize(p - out_.constData());
        return std::move(out_);
    }

private:
    [[gnu::noinline]] char* grow(char* p, qsizetype n) {
        const qsizetype used = p == nullptr ? 0 : p - out_.constData();
        out_.resize(std::max({used + n, out_.size() * 2, qsizetype{4096}}));
        end_ = out_.data() + out_.size();
        return out_.data() + used;
    }

    QByteArray out_;
    char* end_ = nullptr;
};

// Most bytes of any scalar other than a text or a big integer, with its separator: an int64
// takes 20, a real 24 ("-2.2250738585072014e-308").
constexpr qsizetype kScalarRoom = 32;

constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

int decimalDigits(std::uint64_t value) {
    const std::uint64_t nonZero = value | 1;
    // floor(log10(2^bits)), which is the digit count less one or less two.
    const int guess = ((64 - std::countl_zero(nonZero)) * 1233) >> 12;
    return guess + (nonZero >= kPowersOfTen[static_cast<std::size_t>(guess)]);
}

// Writes the decimal digits of value so that they end just before end, two at a time.
[[gnu::always_inline]] inline void writeDigits(char* end, std::uint64_t value) {
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[static_cast<std::size_t>(value % 100) * 2], 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(end - 2, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

char* writeInteger(char* p, std::int64_t value) {
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = 0 - magnitude;
    }
    char* end = p + decimalDigits(magnitude);
    writeDigits(end, magnitude);
    return end;
}

constexpr std::array<double, 23> kExactPowersOfTen = [] {
    std::array<double, 23> powers{};
    double power = 1;
    for (auto& entry : powers) {
        entry = power;  // every power up to 10^22 is exact in a double
        power *= 10;
    }
    return powers;
}();

// The shortest decimal of a real as most amounts and rates are, 0.0001 <= magnitude < 10^15
// with at most 15 significant digits, as digits / 10^decimals, found without the general
// algorithm: the fewest decimals for which an integer, divided by that power of ten, rounds to
// the double. Below 10^15 at most one integer lies within rounding distance of magnitude *
// 10^decimals, and it is the one nearest the computed product; so the first count of decimals
// that verifies gives the shortest digits, the ones the general algorithm finds. False where it
// does not apply.
bool shortDecimal(double magnitude, std::uint64_t& digits, int& decimals) {
    if (magnitude == 0) {
        digits = 0;
        decimals = 0;
        return true;
    }
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) {
        return false;
    }
    for (std::size_t k = 0; k < kExactPowersOfTen.size(); ++k) {
        const double scaled = magnitude * kExactPowersOfTen[k];
        if (scaled >= 1e15) {
            return false;
        }
        // Round to the nearest integer (below 2^52 adding 2^52 leaves no fraction bits).
        const double nearest = (scaled + 0x1p52) - 0x1p52;
        // The product is within two of its units in the last place of the integer sought; the
        // division, exact up to its one rounding, decides.
        if (std::abs(nearest - scaled) <= scaled * 0x1p-51 &&
            nearest / kExactPowersOfTen[k] == magnitude) {
            digits = static_cast<std::uint64_t>(nearest);
            decimals = static_cast<int>(k);
            return true;
        }
    }
    return false;
}

// Python's repr(float): the shortest digits that read back to the same double,
// in positional form for decimal exponents -4 to 15 and scientific form outside.
[[gnu::noinline]] char* writeReal(char* p, double value) {
    std::uint64_t shortDigits = 0;
    int decimals = 0;
    if (shortDecimal(std::abs(value), shortDigits, decimals)) {
        if (std::signbit(value)) {
            *p++ = '-';
        }
        // The digits with leading zeros up to one before the point: "5" with four decimals is
        // "0.0005".
        char padded[24];
        std::memset(padded, '0', sizeof padded);
        const int count = std::max(decimalDigits(shortDigits), decimals + 1);
        writeDigits(padded + count, shortDigits);
        const int whole = count - decimals;
        std::memcpy(p, padded, static_cast<std::size_t>(whole));
        p += whole;
        *p++ = '.';
        if (decimals == 0) {
            *p++ = '0';
            return p;
        }
        std::memcpy(p, padded + whole, static_cast<std::size_t>(decimals));
        return p + decimals;
    }
    char scientific[32];
    const char* end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific)
                          .ptr;
    // "[-]d[.ddd]e±dd[d]": the exponent has two or three digits.
    const char* e = end[-4] == 'e' ? end - 4 : end - 5;
    int exponent = 0;
    for (const char* c = e + 2; c < end; ++c) {
        exponent = exponent * 10 + (*c - '0');
    }
    if (e[1] == '-') {
        exponent = -exponent;
    }
    const char* mantissa = scientific;
    if (*mantissa == '-') {
        *p++ = '-';
        ++mantissa;
    }
    char digits[20];
    digits[0] = mantissa[0];
    int digitCount = 1;
    if (mantissa + 1 < e) {  // "d.ddd"
        const auto fraction = static_cast<std::size_t>(e - (mantissa + 2));
        std::memcpy(digits + 1, mantissa + 2, fraction);
        digitCount += static_cast<int>(fraction);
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
        return p;
    }
    *p++ = digits[0];
    if (digitCount > 1) {
        *p++ = '.';
        p = std::copy(digits + 1, digits + digitCount, p);
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    // At least two digits.
    const auto magnitude = static_cast<std::size_t>(exponent < 0 ? -exponent : exponent);
    if (magnitude >= 100) {
        *p++ = static_cast<char>('0' + magnitude / 100);
    }
    std::memcpy(p, &kDigitPairs[(magnitude % 100) * 2], 2);
    return p + 2;
}

// Texts up to this many units are written after one reservation for all of their bytes; longer
// ones chunk by chunk, so that a large text does not reserve six times its length at once.
constexpr qsizetype kStringChunk = 4096;

[[gnu::noinline]] char* writeLongString(JsonOutput& out, char* p, const QString& text,
                                        char separator, char terminator) {
    const char16_t* units = unitsOf(text);
    const qsizetype size = text.size();
    p = out.room(p, 2);
    *p = separator;
    p += separator != 0;
    *p++ = '"';
    qsizetype i = 0;
    while (i < size) {
        qsizetype stop = std::min(size, i + kStringChunk);
        // A surrogate pair stays in one chunk; its four bytes fit in the room of two units.
        if (stop < size && units[stop - 1] >= 0xD800 && units[stop - 1] <= 0xDBFF) {
            ++stop;
        }
        p = out.room(p, (stop - i) * kMaxJsonBytesPerUnit + 2);
        p = writeJsonStringBody(units + i, stop - i, p);
        i = stop;
    }
    *p++ = '"';
    *p = terminator;
    return p + (terminator != 0);
}

// Writes the text in quotes, after the separator and before the terminator when there are.
[[gnu::always_inline]] inline char* writeString(JsonOutput& out, char* p, const QString& text,
                                                char separator, char terminator = 0) {
    const qsizetype size = text.size();
    if (size > kStringChunk) [[unlikely]] {
        return writeLongString(out, p, text, separator, terminator);
    }
    p = out.room(p, size * kMaxJsonBytesPerUnit + 4);
    *p = separator;
    p += separator != 0;
    *p++ = '"';
    p = writeJsonStringBody(unitsOf(text), size, p);
    *p++ = '"';
    *p = terminator;
    return p + (terminator != 0);
}

template <bool Sorted>
char* writeArray(JsonOutput& out, char* p, const JsonArray& array, char separator);
template <bool Sorted>
char* writeObject(JsonOutput& out, char* p, const QList<JsonObject::Member>& members,
                  char separator);

// Writes one value after its separator (none when 0). Scalars are written in place; lists and
// maps by a call of their own.
template <bool Sorted>
[[gnu::always_inline]] inline char* writeItem(JsonOutput& out, char* p, const JsonValue& value,
                                              char separator) {
    switch (value.type()) {
        case JsonValue::Type::Null:
            p = out.room(p, 5);
            *p = separator;
            p += separator != 0;
            std::memcpy(p, "null", 4);
            return p + 4;
        case JsonValue::Type::Bool:
            p = out.room(p, 6);
            *p = separator;
            p += separator != 0;
            if (writerBool(value)) {
                std::memcpy(p, "true", 4);
                return p + 4;
            }
            std::memcpy(p, "false", 5);
            return p + 5;
        case JsonValue::Type::Integer:
            p = out.room(p, kScalarRoom);
            *p = separator;
            p += separator != 0;
            return writeInteger(p, writerInteger(value));
        case JsonValue::Type::Real:
            p = out.room(p, kScalarRoom);
            *p = separator;
            p += separator != 0;
            return writeReal(p, writerReal(value));
        case JsonValue::Type::BigInteger: {
            const QByteArray& decimal = writerBigInteger(value);
            p = out.room(p, decimal.size() + 1);
            *p = separator;
            p += separator != 0;
            std::memcpy(p, decimal.constData(), static_cast<std::size_t>(decimal.size()));
            return p + decimal.size();
        }
        case JsonValue::Type::String:
            return writeString(out, p, writerString(value), separator);
        case JsonValue::Type::Array:
            return writeArray<Sorted>(out, p, writerArray(value), separator);
        case JsonValue::Type::Object:
            return writeObject<Sorted>(out, p, writerMembers(value), separator);
    }
    return p;
}

// A large value is a tree of small blocks spread over the heap, and writing it waits on memory
// more than it computes. As a list's element is written, these hints fetch what the writer will
// read of the elements a few places ahead: the block of the element kFar places on, and the
// texts and blocks of the children of the element kNear places on, whose own block has arrived
// by then.
const void* writerBlockOf(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::String:
            return writerString(value).constData();
        case JsonValue::Type::Array:
            return writerArray(value).constData();
        case JsonValue::Type::Object:
            return writerMembers(value).constData();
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
        bytes = static_cast<std::size_t>(writerArray(value).size()) * sizeof(JsonValue);
    } else if (value.type() == JsonValue::Type::Object) {
        bytes = static_cast<std::size_t>(writerMembers(value).size()) * sizeof(JsonObject::Member);
    }
    const auto* block = static_cast<const char*>(writerBlockOf(value));
    __builtin_prefetch(block);
    for (std::size_t offset = kLine; offset < std::min(bytes, kMostBytes); offset += kLine) {
        __builtin_prefetch(block + offset);
    }
}

void prefetchChildren(const JsonValue& value) {
    constexpr qsizetype kMostChildren = 16;
    if (value.type() == JsonValue::Type::Object) {
        const QList<JsonObject::Member>& members = writerMembers(value);
        const qsizetype size = std::min(members.size(), kMostChildren);
        const JsonObject::Member* member = members.constData();
        for (qsizetype i = 0; i < size; ++i) {
            __builtin_prefetch(member[i].first.constData());
            __builtin_prefetch(writerBlockOf(member[i].second));
        }
    } else if (value.type() == JsonValue::Type::Array) {
        const JsonArray& list = writerArray(value);
        const qsizetype size = std::min(list.size(), kMostChildren);
        for (qsizetype i = 0; i < size; ++i) {
            __builtin_prefetch(writerBlockOf(list.constData()[i]));
        }
    }
}

[[gnu::always_inline]] inline void prefetchAhead(const JsonValue* values, qsizetype i,
                                                 qsizetype size) {
    constexpr qsizetype kFar = 8;
    constexpr qsizetype kNear = 4;
    if (i + kFar < size) {
        writerPrefetchBlock(values[i + kFar]);
    }
    if (i + kNear < size) {
        prefetchChildren(values[i + kNear]);
    }
}

template <bool Sorted>
[[gnu::noinline]] char* writeArray(JsonOutput& out, char* p, const JsonArray& array,
                                   char separator) {
    p = out.room(p, 3);
    *p = separator;
    p += separator != 0;
    *p++ = '[';
    const JsonValue* values = array.constData();
    const qsizetype size = array.size();
    for (qsizetype i = 0; i < size; ++i) {
        prefetchAhead(values, i, size);
        p = writeItem<Sorted>(out, p, values[i], i == 0 ? 0 : ',');
    }
    p = out.room(p, 1);
    *p++ = ']';
    return p;
}

std::uint64_t keyPrefix(const QString& key) {
    return base::jsonKeyOrderPrefix(unitsOf(key), key.size());
}

struct SortedMember {
    std::uint64_t prefix;
    const JsonObject::Member* member;
};

bool sortedMemberLess(const SortedMember& a, const SortedMember& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    const QString& x = a.member->first;
    const QString& y = b.member->first;
    return base::jsonKeyUnitsLess(unitsOf(x), x.size(), unitsOf(y), y.size());
}

template <bool Sorted>
[[gnu::always_inline]] inline char* writeMember(JsonOutput& out, char* p,
                                                const JsonObject::Member& member, bool first) {
    p = writeString(out, p, member.first, first ? '{' : ',', ':');
    return writeItem<Sorted>(out, p, member.second, 0);
}

template <bool Sorted>
[[gnu::noinline]] char* writeObject(JsonOutput& out, char* p,
                                    const QList<JsonObject::Member>& members, char separator) {
    const qsizetype size = members.size();
    if (size == 0) {
        p = out.room(p, 3);
        *p = separator;
        p += separator != 0;
        std::memcpy(p, "{}", 2);
        return p + 2;
    }
    if (separator != 0) {
        p = out.room(p, 1);
        *p++ = separator;
    }
    const JsonObject::Member* begin = members.constData();
    if constexpr (Sorted) {
        // Most objects are small: sort on the stack rather than allocate per object. Objects
        // that are in order already, as many are, are only checked.
        constexpr qsizetype kOnStack = 32;
        std::array<SortedMember, kOnStack> onStack;
        std::vector<SortedMember> onHeap;
        SortedMember* order = onStack.data();
        if (size > kOnStack) {
            onHeap.resize(static_cast<std::size_t>(size));
            order = onHeap.data();
        }
        bool inOrder = true;
        for (qsizetype i = 0; i < size; ++i) {
            order[i] = SortedMember{keyPrefix(begin[i].first), &begin[i]};
            inOrder = inOrder && (i == 0 || sortedMemberLess(order[i - 1], order[i]));
        }
        if (!inOrder) {
            if (size <= kOnStack) {
                for (qsizetype i = 1; i < size; ++i) {
                    const SortedMember entry = order[i];
                    qsizetype j = i;
                    for (; j > 0 && sortedMemberLess(entry, order[j - 1]); --j) {
                        order[j] = order[j - 1];
                    }
                    order[j] = entry;
                }
            } else {
                std::sort(order, order + size, sortedMemberLess);
            }
        }
        for (qsizetype i = 0; i < size; ++i) {
            p = writeMember<Sorted>(out, p, *order[i].member, i == 0);
        }
    } else {
        for (qsizetype i = 0; i < size; ++i) {
            p = writeMember<Sorted>(out, p, begin[i], i == 0);
        }
    }
    p = out.room(p, 1);
    *p++ = '}';
    return p;
}

template <bool Sorted>
QByteArray writeJson(const JsonValue& value) {
    JsonOutput out;
    char* p = writeItem<Sorted>(out, out.start(), value, 0);
    return std::move(out).take(p);
}

}  // namespace

QByteArray writeCompactJson(const JsonValue& value) {
    return writeJson<false>(value);
}

QByteArray writeSortedJson(const JsonValue& value) {
    return writeJson<true>(value);
}

}  // namespace corvel::base
