#pragma once

#include "corvel_data/tables/sql_value.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvel::base {
class JsonObject;
}

namespace corvel::data {

class TypedTable;

// What every typed row shares: one value per column of its table, in column order, in stored
// form. Immutable. The row classes of the tables add the typed constructor and field reads.
class TableRow {
public:
    const TypedTable& table() const { return *table_; }
    // Column order; booleans as 0 or 1, a null field as NULL.
    const QList<SqlValue>& values() const { return values_; }

    // What an insert or full update writes: every column that is not nullable, and a nullable
    // column only when its field is not null.
    ColumnValues columnValues() const;
    // The field names in column order, each to its text, integer, boolean or null.
    base::JsonObject toJson() const;
    // "PropertyScopeRow(id: ..., sourceListingKey: null, ...)".
    QString toString() const;
    std::size_t hash(std::size_t seed = 0) const;

    // Equal when of the same table and equal in every field.
    friend bool operator==(const TableRow& a, const TableRow& b) {
        return a.table_ == b.table_ && a.values_ == b.values_;
    }

protected:
    // Throws std::invalid_argument unless there is one value per column, each of the column's
    // kind (NULL only where the column is nullable).
    TableRow(const TypedTable& table, QList<SqlValue> values);

    // The values of this row with each given replacement in place of its column's value; one
    // slot per column. Throws std::invalid_argument for another count. The row class checks the
    // result when it constructs the copy.
    QList<SqlValue> replacedValues(const QList<std::optional<SqlValue>>& replacements) const;

    const QString& textAt(qsizetype column) const;
    std::optional<QString> optionalTextAt(qsizetype column) const;
    std::int64_t integerAt(qsizetype column) const;
    std::optional<std::int64_t> optionalIntegerAt(qsizetype column) const;
    bool booleanAt(qsizetype column) const;

private:
    const TypedTable* table_;
    QList<SqlValue> values_;
};

inline std::size_t qHash(const TableRow& row, std::size_t seed = 0) {
    return row.hash(seed);
}

}  // namespace corvel::data
