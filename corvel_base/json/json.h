#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace corvel::base {

class JsonValue;

// A JSON object that keeps its members in insertion order. Keys are unique:
// insert() replaces the value of an existing key in place.
class JsonObject {
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

    void insert(const QString& key, JsonValue value);
    bool remove(const QString& key);
    bool contains(const QString& key) const;
    // nullptr when absent.
    const JsonValue* find(const QString& key) const;
    // The member's value, or null when absent.
    JsonValue value(const QString& key) const;
    QList<QString> keys() const;
    const QList<Member>& members() const { return members_; }
    qsizetype size() const { return members_.size(); }
    bool isEmpty() const { return members_.isEmpty(); }

    friend bool operator==(const JsonObject& a, const JsonObject& b);

private:
    QList<Member> members_;
};

using JsonArray = QList<JsonValue>;

// An integer beyond 64 bits, kept exactly as its decimal text ("-" allowed,
// no leading zeros, no "+").
struct JsonBigInteger {
    QByteArray decimal;
    friend bool operator==(const JsonBigInteger&, const JsonBigInteger&) = default;
};

class JsonValue {
public:
    enum class Type { Null, Bool, Integer, BigInteger, Real, String, Array, Object };

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : data_(b) {}
    JsonValue(int i) : data_(static_cast<std::int64_t>(i)) {}
    JsonValue(std::int64_t i) : data_(i) {}
    JsonValue(double d) : data_(d) {}
    JsonValue(const QString& s) : data_(s) {}
    JsonValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    JsonValue(JsonBigInteger big) : data_(std::move(big)) {}
    JsonValue(JsonArray array);
    JsonValue(JsonObject object);

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isBigInteger() const { return type() == Type::BigInteger; }
    bool isReal() const { return type() == Type::Real; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Typed reads; nullopt / nullptr when the value has another type.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;  // reals only; integers are not widened
    const QString* toString() const;
    const JsonBigInteger* toBigInteger() const;
    const JsonArray* toArray() const;
    const JsonObject* toObject() const;

    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    // Arrays and objects are boxed so JsonValue stays a small, copyable value.
    std::variant<std::monostate, bool, std::int64_t, JsonBigInteger, double, QString,
                 std::shared_ptr<const JsonArray>, std::shared_ptr<const JsonObject>>
        data_;
};

// Compact UTF-8 text in each object's own member order; no whitespace.
// Escapes exactly: '"' and '\' with a backslash; U+0008, U+0009, U+000A, U+000C,
// U+000D as \b \t \n \f \r; every other character below U+0020 as \u00xx
// (lower-case hex); everything else as itself. Integers as plain decimals,
// reals in the shortest text that reads back to the same double (as Python's
// repr does). Lone surrogates are written as \udxxx escapes.
QByteArray writeCompactJson(const JsonValue& value);

// Like writeCompactJson, but every object's keys sorted by UTF-16 code unit.
QByteArray writeSortedJson(const JsonValue& value);

enum class JsonBigIntegerPolicy {
    Refuse,      // integers outside int64 are an error
    KeepAsText,  // integers outside int64 become JsonBigInteger
};

struct JsonReadOptions {
    int maxDepth = 64;                  // nesting of arrays and objects
    qsizetype maxBytes = 16 * 1024 * 1024;
    JsonBigIntegerPolicy bigIntegers = JsonBigIntegerPolicy::Refuse;
};

enum class JsonReadErrorCode {
    TooLarge,
    TooDeep,
    InvalidUtf8,
    Syntax,
    DuplicateKey,
    TrailingData,
    IntegerOutOfRange,
    InvalidNumber,
    InvalidString,  // bad escape, control character, lone surrogate escape
};

struct JsonReadError {
    JsonReadErrorCode code;
    qsizetype offset = 0;  // byte offset where reading stopped
    QString message;
};

// Strict RFC 8259 reader of one UTF-8 JSON text (whitespace allowed around tokens,
// no BOM). Refuses duplicate keys, trailing data and invalid UTF-8.
std::expected<JsonValue, JsonReadError> readJson(QByteArrayView utf8,
                                                 const JsonReadOptions& options = {});

}  // namespace corvel::base
