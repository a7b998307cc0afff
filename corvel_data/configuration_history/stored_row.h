#pragma once

#include "corvel_data/tables/sql_value.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvel::data {

// One result row of a literal select, read by column name. A missing column or a value of
// another storage class than asked for is a stored value that does not decode: the read raises
// (db_internal_failure). Booleans are integers, non-zero meaning true.
class StoredRow {
public:
    explicit StoredRow(ResultRow row) : row_(std::move(row)) {}

    const ResultRow& values() const { return row_; }

    QString text(const QString& column) const;
    std::optional<QString> optionalText(const QString& column) const;
    std::int64_t integer(const QString& column) const;
    std::optional<std::int64_t> optionalInteger(const QString& column) const;
    bool boolean(const QString& column) const;

private:
    const SqlValue& at(const QString& column) const;

    ResultRow row_;
};

}  // namespace corvel::data
