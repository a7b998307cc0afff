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

JsonValue::JsonValue(double d) : data_(d) {
    if (!std::isfinite(d)) {
        throw std::invalid_argument("JSON has no form for NaN or infinity");
    }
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
        data_ = small;
    } else {
        data_ = std::move(big);
    }
}

JsonValue::JsonValue(JsonArray array) : data_(std::move(array)) {}

JsonValue::JsonValue(JsonObject object) : data_(std::move(object)) {}

std::optional<bool> JsonValue::toBool() const {
    if (const bool* b = std::get_if<bool>(&data_)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<std::int64_t> JsonValue::toInteger() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&data_)) {
        return *i;
    }
    return std::nullopt;
}

std::optional<double> JsonValue::toReal() const {
    if (const double* d = std::get_if<double>(&data_)) {
        return *d;
    }
    return std::nullopt;
}

const QString* JsonValue::toString() const& {
    return std::get_if<QString>(&data_);
}

const JsonBigInteger* JsonValue::toBigInteger() const& {
    return std::get_if<JsonBigInteger>(&data_);
}

const JsonArray* JsonValue::toArray() const& {
    return std::get_if<JsonArray>(&data_);
}

const JsonObject* JsonValue::toObject() const& {
    return std::get_if<JsonObject>(&data_);
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.data_.index() != b.data_.index()) {
        return false;
    }
    switch (a.type()) {
        case JsonValue::Type::Null:
            return true;
        case JsonValue::Type::Bool:
            return std::get<bool>(a.data_) == std::get<bool>(b.data_);
        case JsonValue::Type::Integer:
            return std::get<std::int64_t>(a.data_) == std::get<std::int64_t>(b.data_);
        case JsonValue::Type::BigInteger:
            return std::get<JsonBigInteger>(a.data_) == std::get<JsonBigInteger>(b.data_);
        case JsonValue::Type::Real: {
            const double x = std::get<double>(a.data_);
            const double y = std::get<double>(b.data_);
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case JsonValue::Type::String:
            return std::get<QString>(a.data_) == std::get<QString>(b.data_);
        case JsonValue::Type::Array:
            // QList compares shared data by identity before it compares elements.
            return std::get<JsonArray>(a.data_) == std::get<JsonArray>(b.data_);
        case JsonValue::Type::Object:
            return std::get<JsonObject>(a.data_) == std::get<JsonObject>(b.data_);
    }
    return false;
}

}  // namespace corvel::base
