#pragma once

#include "corvel_data/sqlite/sqlite_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace corvel::data::sqlite {

namespace detail {
class ConnectionState;
}

// Text that is already UTF-8, bound as TEXT (a QByteArray alone binds as a BLOB).
struct Utf8Text {
    QByteArrayView bytes;
};

enum class StepResult { Row, Done };

// SQLite's storage classes.
enum class ColumnType { Integer, Real, Text, Blob, Null };

// A prepared statement of a Connection; move-only.
//
// Binds never fail on the spot: a bind that SQLite refuses (a value above SQLite's
// length limit, an unknown parameter name, invalid text) is remembered and the
// next step() returns it without running the statement, so a row is never written
// with a parameter left at an old value. Binding the same parameter again
// successfully, or clearBindings(), clears it. Bindings survive reset().
//
// Values: QString and Utf8Text bind as TEXT (a null QString is the empty text, not
// NULL), QByteArray as BLOB (empty included), integers as INTEGER, double as REAL;
// nullptr, std::nullopt and an empty std::optional bind NULL. NaN, text with an
// unpaired UTF-16 surrogate, invalid UTF-8 and unsigned values above INT64_MAX are
// refused rather than stored altered.
//
// Reading a column without a current row, or outside the column range, is a
// programmer error and throws std::logic_error.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Finalizes the statement, or resets it and hands it back to the connection's
    // cache when it came from there.
    ~Statement();

    // Row or Done. After Done or an error the statement is reset and can run again.
    std::expected<StepResult, SqliteError> step();
    // Steps to the end, ignoring rows.
    std::expected<void, SqliteError> run();
    // Calls fn(const Statement&) for each row. If fn returns bool, false stops early
    // (the statement is then reset).
    template <class Fn>
    std::expected<void, SqliteError> forEach(Fn&& fn);
    // Back to the start; keeps the bindings.
    void reset();

    Statement& bindNull(int index);
    Statement& bind(int index, std::nullptr_t) { return bindNull(index); }
    Statement& bind(int index, std::nullopt_t) { return bindNull(index); }
    Statement& bind(int index, bool value) { return bindInt64(index, value ? 1 : 0); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Statement& bind(int index, T value);
    Statement& bind(int index, double value);
    Statement& bind(int index, QStringView text);
    Statement& bind(int index, Utf8Text text);
    // UTF-8 text; a null pointer binds NULL.
    Statement& bind(int index, const char* utf8);
    Statement& bind(int index, const QByteArray& blob);
    // Any other pointer would silently bind as a bool.
    template <class T>
    Statement& bind(int index, const T* pointer) = delete;
    template <class T>
    Statement& bind(int index, const std::optional<T>& value);
    // By name, with its prefix (":id", "@id", "$id"); a bare name means ":name".
    template <class T>
    Statement& bind(QByteArrayView name, const T& value);
    // Binds the values to parameters 1..n; n must be the statement's parameter count.
    template <class... Args>
    Statement& bindAll(const Args&... values);
    // All parameters back to NULL; forgets refused binds.
    Statement& clearBindings();

    int parameterCount() const;
    // 0 when the statement has no such parameter.
    int parameterIndex(QByteArrayView name) const;

    int columnCount() const;
    QString columnName(int column) const;
    // Meaningful before any conversion of the same column by the reads below.
    ColumnType columnType(int column) const;
    bool isNull(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // NULL reads as a null QString.
    QString columnText(int column) const;
    // The stored UTF-8 bytes of a TEXT value, unconverted.
    QByteArray columnUtf8(int column) const;
    // NULL and the empty blob both read as empty; use columnType to tell them apart.
    QByteArray columnBlob(int column) const;
    // column<T>: std::int64_t (or another 64-bit signed type), bool, double, QString,
    // QByteArray (blob), or std::optional of one of them (nullopt for NULL).
    template <class T>
    T column(int column) const;

    // The statement's SQL text.
    QString sql() const;
    sqlite3_stmt* nativeHandle() const { return statement_; }

private:
    friend class Connection;
    Statement(std::shared_ptr<detail::ConnectionState> state, sqlite3_stmt* statement,
              QByteArray cacheKey);

    Statement& bindInt64(int index, std::int64_t value);
    Statement& bindUnsigned(int index, std::uint64_t value);
    Statement& record(int index, int rc);
    Statement& refuse(int index, int code, const QString& message);
    int resolve(QByteArrayView name);
    void refuseCount(std::size_t given);
    void requireStatement() const;
    void requireColumn(int column) const;
    void release() noexcept;

    std::shared_ptr<detail::ConnectionState> state_;
    sqlite3_stmt* statement_ = nullptr;
    QByteArray cacheKey_;  // non-empty: goes back to the cache
    bool hasRow_ = false;
    // Refused binds by parameter index; index 0 for a refusal that no single
    // parameter can clear (unknown name, wrong number of values).
    std::vector<std::pair<int, SqliteError>> bindErrors_;
};

template <std::integral T>
requires(!std::same_as<T, bool>) Statement& Statement::bind(int index, T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
        return bindUnsigned(index, value);
    } else {
        return bindInt64(index, static_cast<std::int64_t>(value));
    }
}

template <class T>
Statement& Statement::bind(int index, const std::optional<T>& value) {
    if (!value) {
        return bindNull(index);
    }
    return bind(index, *value);
}

template <class T>
Statement& Statement::bind(QByteArrayView name, const T& value) {
    if (const int index = resolve(name); index > 0) {
        bind(index, value);
    }
    return *this;
}

template <class... Args>
Statement& Statement::bindAll(const Args&... values) {
    if (static_cast<int>(sizeof...(Args)) != parameterCount()) {
        refuseCount(sizeof...(Args));
        return *this;
    }
    int index = 0;
    (bind(++index, values), ...);
    return *this;
}

template <class Fn>
std::expected<void, SqliteError> Statement::forEach(Fn&& fn) {
    using Result = std::invoke_result_t<Fn&, const Statement&>;
    for (;;) {
        auto stepped = step();
        if (!stepped) {
            return std::unexpected(std::move(stepped.error()));
        }
        if (*stepped == StepResult::Done) {
            return {};
        }
        if constexpr (std::is_same_v<Result, bool>) {
            if (!std::invoke(fn, std::as_const(*this))) {
                reset();
                return {};
            }
        } else {
            std::invoke(fn, std::as_const(*this));
        }
    }
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T>
T Statement::column(int index) const {
    if constexpr (detail::IsOptional<T>::value) {
        if (isNull(index)) {
            return std::nullopt;
        }
        return column<typename T::value_type>(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        return columnInt64(index) != 0;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> &&
                         sizeof(T) == sizeof(std::int64_t)) {
        return static_cast<T>(columnInt64(index));
    } else if constexpr (std::is_same_v<T, double>) {
        return columnDouble(index);
    } else if constexpr (std::is_same_v<T, QString>) {
        return columnText(index);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return columnBlob(index);
    } else {
        static_assert(sizeof(T) == 0, "unsupported column type");
    }
}

}  // namespace corvel::data::sqlite
