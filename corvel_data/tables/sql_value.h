#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace corvel::data {
namespace sqlite {
class Statement;
}

// One SQL value as SQLite hands it back or takes it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, QString, QByteArray>;
// One result row by result column name. A table joined under an alias is read under
// "<alias>.<column>", so such a query names its columns that way (SELECT p.id AS "p.id").
using ResultRow = QMap<QString, SqlValue>;
// Values to write, in column order, under their SQL column names.
using ColumnValues = QList<std::pair<QString, SqlValue>>;

// The stored form of a typed field: booleans as 0 or 1, an empty optional as NULL.
inline SqlValue sqlValue(const QString& text) {
    return text;
}
inline SqlValue sqlValue(std::int64_t value) {
    return value;
}
template <std::same_as<bool> T>
SqlValue sqlValue(T value) {
    return std::int64_t{value ? 1 : 0};
}
template <class T>
SqlValue sqlValue(const std::optional<T>& value) {
    return value ? sqlValue(*value) : SqlValue{nullptr};
}

// The statement's current row, each column under the name SQLite gives it.
ResultRow currentResultRow(const sqlite::Statement& statement);

}  // namespace corvel::data
