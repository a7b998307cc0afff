#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace brimwell::desktop::platform {

class StandardValue;
class StandardMap;
using StandardList = QList<StandardValue>;

// One value of the standard codec that carries every method channel between
// the library and the host: null, booleans, 64-bit integers, doubles, strings,
// byte buffers, lists and maps. Byte buffers and lists are different kinds, as
// are the integer 1 and the double 1.0: channel checks tell them apart.
class StandardValue {
public:
    enum class Type { Null, Bool, Integer, Real, String, Bytes, List, Map };

    StandardValue() = default;  // null
    StandardValue(std::nullptr_t) {}
    StandardValue(bool b) : data_(b) {}
    StandardValue(int i) : data_(static_cast<std::int64_t>(i)) {}
    StandardValue(std::int64_t i) : data_(i) {}
    // qint64 is long long, a different type from std::int64_t on LP64 Linux.
    template <std::same_as<long long> T>
    requires(!std::same_as<long long, std::int64_t>) StandardValue(T i)
        : data_(static_cast<std::int64_t>(i)) {}
    StandardValue(double d) : data_(d) {}
    StandardValue(const QString& s) : data_(s) {}
    StandardValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    StandardValue(const QByteArray& bytes) : data_(Bytes{bytes}) {}
    StandardValue(StandardList list);
    StandardValue(StandardMap map);

    // The alternatives of data_ are declared in the order of Type.
    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Typed reads; nullopt / nullptr when the value has another type.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;  // doubles only; integers are not widened
    const QString* toString() const;
    const QByteArray* toBytes() const;
    const StandardList* toList() const;
    const StandardMap* toMap() const;

    friend bool operator==(const StandardValue& a, const StandardValue& b);

private:
    struct Bytes {
        QByteArray bytes;
    };
    // Lists and maps are boxed so that a value stays small and cheap to copy.
    std::variant<std::monostate, bool, std::int64_t, double, QString, Bytes,
                 std::shared_ptr<const StandardList>, std::shared_ptr<const StandardMap>>
        data_;
};

// A map of the standard codec. Keys may be any value, as the codec allows,
// and are unique; insertion order is kept for encoding but plays no part in
// equality. Channels that expect string keys check hasOnlyStringKeys().
class StandardMap {
public:
    using Entry = std::pair<StandardValue, StandardValue>;

    StandardMap() = default;
    StandardMap(std::initializer_list<std::pair<QString, StandardValue>> members);

    // Replaces the value of an equal key in place.
    void insert(const StandardValue& key, StandardValue value);
    bool remove(const StandardValue& key);
    // nullptr when absent.
    const StandardValue* findKey(const StandardValue& key) const;
    const StandardValue* find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }

    bool hasOnlyStringKeys() const;
    // True when every key is a string and the keys are exactly these.
    bool hasExactlyKeys(std::initializer_list<QStringView> keys) const;
    bool hasExactlyKeys(const QStringList& keys) const;

    const QList<Entry>& entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }

    friend bool operator==(const StandardMap& a, const StandardMap& b);

private:
    QList<Entry> entries_;
};

// Byte length of a string's UTF-8 form, as the codec sends it.
qsizetype utf8Length(const QString& text);

}  // namespace brimwell::desktop::platform
