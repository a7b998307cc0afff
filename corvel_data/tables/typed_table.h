#pragma once

#include "corvel_data/tables/integrity_verification.h"
#include "corvel_data/tables/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>

namespace corvel::data {

class InternalPersistenceError;
class TableCompanion;
class TableDescriptor;
class TableRow;

enum class TypedValueKind { text, integer, boolean };

// A column as the typed rows see it: its SQL name, the name of its row field, companion slot,
// JSON key and integrity report (the camelCase form of the SQL name), its kind and nullability.
struct TypedColumn {
    QString name;
    QString fieldName;
    TypedValueKind kind = TypedValueKind::text;
    bool nullable = false;
    // The column declares a DEFAULT, so an insert may leave it out.
    bool hasDefault = false;
};

// "portfolio_id" -> "portfolioId".
QString camelCaseFieldName(QStringView sqlName);
// nullopt when `value` may stand in the column (its kind, or NULL where the column is nullable;
// a boolean only as 0 or 1), else why not.
std::optional<QString> typedValueRefusal(const TypedColumn& column, const SqlValue& value);
// A value as rows and companions print it: text as itself, integers in decimal, booleans as
// true or false, NULL as null.
QString printedTypedValue(const TypedColumn& column, const SqlValue& value);

// The typed side of one declared table: the declaration (columns, key, custom constraints) and
// what the rows and companions of the table share: reading a result row and checking a write.
// TEXT columns are text, INTEGER columns integers, and INTEGER columns with the check
// CHECK ("<column>" IN (0, 1)), or DEFAULT 0 CHECK (<column> IN (0, 1)), booleans. Immutable; one
// instance per table lives for the process, since nothing in it depends on a database.
class TypedTable {
public:
    // What the check before an insert asks of the values that are not given.
    enum class InsertCheck {
        // Every column that is neither nullable nor has a default must be given.
        requiredColumns,
        // Only the given values are looked at: for tables that statements of their own write.
        givenValues,
    };

    // Throws std::logic_error for a column of any other SQL type.
    TypedTable(const TableDescriptor& declaration, QString rowClassName,
               QString companionClassName = {},
               InsertCheck insertCheck = InsertCheck::requiredColumns);
    TypedTable(const TypedTable&) = delete;
    TypedTable& operator=(const TypedTable&) = delete;

    const TableDescriptor& declaration() const { return declaration_; }
    // The SQL table name: the table answers for itself under no alias.
    const QString& tableName() const;
    const QList<TypedColumn>& columns() const { return columns_; }
    const QStringList& primaryKey() const;
    const QStringList& customConstraints() const;
    const QString& rowClassName() const { return rowClassName_; }
    // Empty for a table without a companion.
    const QString& companionClassName() const { return companionClassName_; }

    // The table's columns for a select list: "id", "portfolio_id", ...; with an alias,
    // p."id" AS "p.id", p."portfolio_id" AS "p.portfolio_id", ..., which map reads back under
    // that prefix.
    QString selectColumns(QStringView alias = {}) const;

    // The check before a write, over the given values in column order (nullopt: no value given).
    // A given NULL for a column that is not nullable fails; on an insert, a missing value for
    // a column that is neither nullable nor has a default fails, unless the table checks only
    // the given values. Lengths, formats and kinds are the
    // schema's to refuse. Throws std::invalid_argument when the count differs from the column
    // count.
    IntegrityVerification verifyValues(const QList<std::optional<SqlValue>>& values,
                                       bool isInserting) const;
    // The same over the row's or companion's values (a row's NULLs count as not given). Throws
    // std::invalid_argument for a row or companion of another table.
    IntegrityVerification validateIntegrity(const TableRow& row, bool isInserting) const;
    IntegrityVerification validateIntegrity(const TableCompanion& companion,
                                            bool isInserting) const;

protected:
    // The values of one row in column order, each read under its SQL name, or under
    // "<prefix>.<name>" when a prefix is given. A missing result column, a NULL in a column that
    // is not nullable, a value of another storage class or a boolean other than 0 or 1 fails the
    // read.
    std::expected<QList<SqlValue>, InternalPersistenceError> readValues(const ResultRow& row,
                                                                        QStringView prefix) const;

private:
    const TableDescriptor& declaration_;
    QString rowClassName_;
    QString companionClassName_;
    InsertCheck insertCheck_;
    QList<TypedColumn> columns_;
};

}  // namespace corvel::data
