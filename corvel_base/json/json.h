#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace corvel::base {

class JsonValue;
struct JsonAccess;

// A JSON object that keeps its members in insertion order. Keys are unique:
// insert() replaces the value of an existing key in place. Two objects are equal
// when they hold the same members in the same order: the order is part of the
// value because the compact writer puts it into the bytes.
//
// Accessors that hand out a pointer or reference into the object work on lvalues
// only: on a temporary the result would dangle at the end of the statement. Name
// the object first, or use value(), which returns a copy.
class JsonObject {
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

    // The object of members whose keys stand in strictly ascending UTF-16 code unit order, and so
    // are unique, taken over whole: no search per key. For readers that have proven the order as
    // they read. Throws std::invalid_argument when the keys are not in that order.
    static JsonObject fromAscendingMembers(QList<Member> members);

    void insert(const QString& key, JsonValue value);
    bool remove(const QString& key);
    bool contains(const QString& key) const;
    // nullptr when absent.
    const JsonValue* find(const QString& key) const&;
    const JsonValue* find(const QString& key) const&& = delete;
    // The member's value, or null when absent.
    JsonValue value(const QString& key) const;
    QList<QString> keys() const;
    const QList<Member>& members() const& { return members_; }
    const QList<Member>& members() const&& = delete;
    qsizetype size() const { return members_.size(); }
    bool isEmpty() const { return members_.isEmpty(); }

    friend bool operator==(const JsonObject& a, const JsonObject& b);

private:
    friend struct JsonAccess;
    QList<Member> members_;
};

using JsonArray = QList<JsonValue>;

// An integer beyond 64 bits, kept exactly as its decimal text ("-" allowed,
// no leading zeros, no "+").
struct JsonBigInteger {
    QByteArray decimal;
    friend bool operator==(const JsonBigInteger&, const JsonBigInteger&) = default;
};

// Equality is structural and strict about kinds: the integer 1 and the real 1.0
// differ, and so do the reals 0.0 and -0.0, because each writes different bytes.
class JsonValue {
public:
    enum class Type : std::uint8_t { Null, Bool, Integer, BigInteger, Real, String, Array, Object };

    JsonValue() noexcept {}  // null
    JsonValue(std::nullptr_t) noexcept {}
    JsonValue(bool b) noexcept : type_(Type::Bool) { scalar_.boolean = b; }
    JsonValue(int i) noexcept : type_(Type::Integer) { scalar_.integer = i; }
    JsonValue(std::int64_t i) noexcept : type_(Type::Integer) { scalar_.integer = i; }
    // qint64 is long long, a different type from std::int64_t on LP64 Linux.
    template <std::same_as<long long> T>
    requires(!std::same_as<long long, std::int64_t>) JsonValue(T i)
    noexcept : type_(Type::Integer) { scalar_.integer = static_cast<std::int64_t>(i); }
    // Throws std::invalid_argument for NaN and infinities: JSON has no form for them.
    JsonValue(double d);
    JsonValue(const QString& s) : type_(Type::String) { new (&string_) QString(s); }
    JsonValue(QString&& s) noexcept : type_(Type::String) { new (&string_) QString(std::move(s)); }
    JsonValue(const char* utf8) : type_(Type::String) {
        new (&string_) QString(QString::fromUtf8(utf8));
    }
    // Throws std::invalid_argument when the text is not a plain decimal integer.
    // A value that fits in 64 bits becomes an ordinary integer, so that every
    // integer has one form and equality stays structural.
    JsonValue(JsonBigInteger big);
    JsonValue(JsonArray array) noexcept : type_(Type::Array) {
        new (&array_) JsonArray(std::move(array));
    }
    JsonValue(JsonObject object) noexcept : type_(Type::Object) {
        new (&object_) JsonObject(std::move(object));
    }

    JsonValue(const JsonValue& other) : type_(other.type_) {
        if (other.holdsHandle()) {
            copyHandle(other);
        } else {
            scalar_ = other.scalar_;
        }
    }
    // Every alternative is a scalar or one of Qt's implicitly shared handles, which a move leaves
    // empty: the moved-from value becomes null, so that its destruction costs nothing.
    JsonValue(JsonValue&& other) noexcept : type_(other.type_) {
        if (other.holdsHandle()) {
            moveHandle(other);
            other.type_ = Type::Null;
        } else {
            scalar_ = other.scalar_;
        }
    }
    JsonValue& operator=(const JsonValue& other) {
        if (this != &other) {
            JsonValue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    JsonValue& operator=(JsonValue&& other) noexcept {
        if (this != &other) {
            // Taken first: other may live inside this value.
            JsonValue taken(std::move(other));
            this->~JsonValue();
            new (this) JsonValue(std::move(taken));
        }
        return *this;
    }
    // Inline and without a call for scalars and for texts without a count of their own (such as
    // the reader's shared keys): destroying a document is mostly these.
    ~JsonValue() {
        if (type_ == Type::String) {
            string_.~QString();
        } else if (holdsHandle()) {
            releaseHandle();
        }
    }

    Type type() const { return type_; }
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
    // These point into the value, so they work on lvalues only: on a temporary
    // the pointer would dangle at the end of the statement.
    const QString* toString() const&;
    const QString* toString() const&& = delete;
    const JsonBigInteger* toBigInteger() const&;
    const JsonBigInteger* toBigInteger() const&& = delete;
    const JsonArray* toArray() const&;
    const JsonArray* toArray() const&& = delete;
    const JsonObject* toObject() const&;
    const JsonObject* toObject() const&& = delete;

    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    friend struct JsonAccess;

    bool holdsHandle() const {
        return type_ == Type::BigInteger || type_ == Type::String || type_ == Type::Array ||
               type_ == Type::Object;
    }
    void copyHandle(const JsonValue& other);
    void moveHandle(JsonValue& other) noexcept;
    void releaseHandle() noexcept;

    // A tagged union rather than std::variant: copies, moves and destruction of the scalars that
    // most values are take no dispatch through a table. Arrays and objects are Qt's implicitly
    // shared lists: a copy shares the elements, and a container costs one allocation.
    union Scalar {
        bool boolean;
        std::int64_t integer;
        double real;
    };
    union {
        Scalar scalar_{};
        JsonBigInteger bigInteger_;
        QString string_;
        JsonArray array_;
        JsonObject object_;
    };
    Type type_ = Type::Null;
};

// Compact UTF-8 text in each object's own member order; no whitespace.
// Escapes exactly: '"' and '\' with a backslash; U+0008, U+0009, U+000A, U+000C,
// U+000D as \b \t \n \f \r; every other character below U+0020 as \u00xx
// (lower-case hex); everything else as itself. Integers as plain decimals,
// reals in the shortest text that reads back to the same double (as Python's
// repr does: "1.0", "1e+16", "1.5e-07", "-0.0"). A lone surrogate has no UTF-8
// form; it is written as a \udxxx escape, which readJson refuses on the way back.
QByteArray writeCompactJson(const JsonValue& value);

// Like writeCompactJson, but every object's keys sorted by UTF-16 code unit.
QByteArray writeSortedJson(const JsonValue& value);

enum class JsonBigIntegerPolicy {
    Refuse,      // integers outside int64 are an error
    KeepAsText,  // integers outside int64 become JsonBigInteger
};

struct JsonReadOptions {
    // Nesting of arrays and objects: "[[1]]" has depth 2, a scalar depth 0.
    int maxDepth = 64;
    qsizetype maxBytes = 16 * 1024 * 1024;  // checked before anything is read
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
// no BOM). Refuses duplicate keys, trailing data and invalid UTF-8. A number with
// '.', 'e' or 'E' is a real, any other an integer ("-0" reads as the integer 0).
// A real beyond the double range is refused; one too small for it reads as zero.
std::expected<JsonValue, JsonReadError> readJson(QByteArrayView utf8,
                                                 const JsonReadOptions& options = {});

}  // namespace corvel::base

// Every alternative of a value is a Qt implicitly shared handle or a plain scalar, none of which
// points into itself: a value can be moved in memory as raw bytes, so that lists of values and of
// members grow by one reallocation rather than a move per element.
Q_DECLARE_TYPEINFO(corvel::base::JsonObject, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(corvel::base::JsonValue, Q_RELOCATABLE_TYPE);
