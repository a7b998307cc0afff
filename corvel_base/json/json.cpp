#include "corvel_base/json/json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace corvel::base {

static_assert(QTypeInfo<JsonObject::Member>::isRelocatable);

namespace {

bool isPlainDecimal(const QByteArray& text) {
    qsizetype i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    if (text[i] == '0' && text.size() != i + 1) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

JsonObject::JsonObject(std::initializer_list<Member> members) {
    members_.reserve(static_cast<qsizetype>(members.size()));
    for (const Member& member : members) {
        insert(member.first, member.second);
    }
}

JsonObject JsonObject::fromAscendingMembers(QList<Member> members) {
    for (qsizetype i = 1; i < members.size(); ++i) {
        const QString& before = members[i - 1].first;
        const QString& after = members[i].first;
        // Keys that differ in their first unit, the rule among sorted keys, decide there.
        const bool ascending =
            !before.isEmpty() && !after.isEmpty() && before.front() != after.front()
                ? before.front() < after.front()
                : QStringView(before).compare(QStringView(after)) < 0;
        if (!ascending) {
            throw std::invalid_argument("object members are not in ascending key order");
        }
    }
    JsonObject object;
    object.members_ = std::move(members);
    return object;
}

void JsonObject::insert(const QString& key, JsonValue value) {
    for (Member& member : members_) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    members_.emplaceBack(key, std::move(value));
}

bool JsonObject::remove(const QString& key) {
    for (qsizetype i = 0; i < members_.size(); ++i) {
        if (members_[i].first == key) {
            members_.removeAt(i);
            return true;
        }
    }
    return false;
}

bool JsonObject::contains(const QString& key) const {
    return find(key) != nullptr;
}

const JsonValue* JsonObject::find(const QString& key) const& {
    for (const Member& member : members_) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

JsonValue JsonObject::value(const QString& key) const {
    const JsonValue* found = find(key);
    return found ? *found : JsonValue();
}

QList<QString> JsonObject::keys() const {
    QList<QString> result;
    result.reserve(members_.size());
    for (const Member& member : members_) {
        result.append(member.first);
    }
    return result;
}

bool operator==(const JsonObject& a, const JsonObject& b) {
    return a.members_ == b.members_;
}

JsonValue::JsonValue(double d) : type_(Type::Real) {
    if (!std::isfinite(d)) {
        throw std::invalid_argument("JSON has no form for NaN or infinity");
    }
    scalar_.real = d;
}

JsonValue::JsonValue(JsonBigInteger big) {
    if (!isPlainDecimal(big.decimal)) {
        throw std::invalid_argument("not a plain decimal integer: " + big.decimal.toStdString());
    }
    std::int64_t small = 0;
    const char* begin = big.decimal.constData();
    const char* end = begin + big.decimal.size();
    const auto [ptr, ec] = std::from_chars(begin, end, small);
    if (ec == std::errc() && ptr == end) {
        type_ = Type::Integer;
        scalar_.integer = small;
    } else {
        type_ = Type::BigInteger;
        new (&bigInteger_) JsonBigInteger(std::move(big));
    }
}

void JsonValue::copyHandle(const JsonValue& other) {
    switch (other.type_) {
        case Type::BigInteger:
            new (&bigInteger_) JsonBigInteger(other.bigInteger_);
            return;
        case Type::String:
            new (&string_) QString(other.string_);
            return;
        case Type::Array:
            new (&array_) JsonArray(other.array_);
            return;
        case Type::Object:
            new (&object_) JsonObject(other.object_);
            return;
        default:
            return;
    }
}

void JsonValue::moveHandle(JsonValue& other) noexcept {
    switch (other.type_) {
        case Type::BigInteger:
            new (&bigInteger_) JsonBigInteger(std::move(other.bigInteger_));
            other.bigInteger_.~JsonBigInteger();
            return;
        case Type::String:
            new (&string_) QString(std::move(other.string_));
            other.string_.~QString();
            return;
        case Type::Array:
            new (&array_) JsonArray(std::move(other.array_));
            other.array_.~JsonArray();
            return;
        case Type::Object:
            new (&object_) JsonObject(std::move(other.object_));
            other.object_.~JsonObject();
            return;
        default:
            return;
    }
}

void JsonValue::releaseHandle() noexcept {
    switch (type_) {
        case Type::BigInteger:
            bigInteger_.~JsonBigInteger();
            return;
        case Type::String:
            string_.~QString();
            return;
        case Type::Array:
            array_.~JsonArray();
            return;
        case Type::Object:
            object_.~JsonObject();
            return;
        default:
            return;
    }
}

std::optional<bool> JsonValue::toBool() const {
    if (type_ == Type::Bool) {
        return scalar_.boolean;
    }
    return std::nullopt;
}

std::optional<std::int64_t> JsonValue::toInteger() const {
    if (type_ == Type::Integer) {
        return scalar_.integer;
    }
    return std::nullopt;
}

std::optional<double> JsonValue::toReal() const {
    if (type_ == Type::Real) {
        return scalar_.real;
    }
    return std::nullopt;
}

const QString* JsonValue::toString() const& {
    return type_ == Type::String ? &string_ : nullptr;
}

const JsonBigInteger* JsonValue::toBigInteger() const& {
    return type_ == Type::BigInteger ? &bigInteger_ : nullptr;
}

const JsonArray* JsonValue::toArray() const& {
    return type_ == Type::Array ? &array_ : nullptr;
}

const JsonObject* JsonValue::toObject() const& {
    return type_ == Type::Object ? &object_ : nullptr;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.type_ != b.type_) {
        return false;
    }
    switch (a.type_) {
        case JsonValue::Type::Null:
            return true;
        case JsonValue::Type::Bool:
            return a.scalar_.boolean == b.scalar_.boolean;
        case JsonValue::Type::Integer:
            return a.scalar_.integer == b.scalar_.integer;
        case JsonValue::Type::BigInteger:
            return a.bigInteger_ == b.bigInteger_;
        case JsonValue::Type::Real: {
            const double x = a.scalar_.real;
            const double y = b.scalar_.real;
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case JsonValue::Type::String:
            return a.string_ == b.string_;
        case JsonValue::Type::Array:
            // QList compares shared data by identity before it compares elements.
            return a.array_ == b.array_;
        case JsonValue::Type::Object:
            return a.object_ == b.object_;
    }
    return false;
}

}  // namespace corvel::base
