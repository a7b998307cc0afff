#include "corvel_data/tables/typed_table.h"

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/table_companion.h"
#include "corvel_data/tables/table_descriptor.h"
#include "corvel_data/tables/table_row.h"

#include <stdexcept>
#include <utility>

namespace corvel::data {

namespace {

TypedValueKind typedTableKindOf(const ColumnDescriptor& column) {
    if (column.sqlType == QStringLiteral("TEXT")) {
        return TypedValueKind::text;
    }
    if (column.sqlType == QStringLiteral("INTEGER")) {
        // Older tables declare the flag check with a default and the column name unquoted.
        const bool boolean =
            column.constraint ==
                schema_text::boolean(column.name.toLatin1().constData()).constraint ||
            column.constraint == QStringLiteral("DEFAULT 0 CHECK (%1 IN (0, 1))").arg(column.name);
        return boolean ? TypedValueKind::boolean : TypedValueKind::integer;
    }
    throw std::logic_error("typed rows have no kind for SQL type " + column.sqlType.toStdString());
}

}  // namespace

std::optional<QString> typedValueRefusal(const TypedColumn& column, const SqlValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) {
        if (column.nullable) {
            return std::nullopt;
        }
        return QStringLiteral("NULL in a column that is not nullable");
    }
    switch (column.kind) {
        case TypedValueKind::text:
            if (std::holds_alternative<QString>(value)) {
                return std::nullopt;
            }
            return QStringLiteral("not text");
        case TypedValueKind::integer:
            if (std::holds_alternative<std::int64_t>(value)) {
                return std::nullopt;
            }
            return QStringLiteral("not an integer");
        case TypedValueKind::boolean:
            if (const auto* integer = std::get_if<std::int64_t>(&value);
                integer != nullptr && (*integer == 0 || *integer == 1)) {
                return std::nullopt;
            }
            return QStringLiteral("not 0 or 1");
    }
    return QStringLiteral("unknown kind");
}

QString printedTypedValue(const TypedColumn& column, const SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        if (column.kind == TypedValueKind::boolean) {
            return *integer == 1 ? QStringLiteral("true") : QStringLiteral("false");
        }
        return QString::number(*integer);
    }
    return QStringLiteral("null");
}

QString camelCaseFieldName(QStringView sqlName) {
    QString field;
    field.reserve(sqlName.size());
    bool upperNext = false;
    for (const QChar c : sqlName) {
        if (c == u'_') {
            upperNext = true;
            continue;
        }
        field += upperNext ? c.toUpper() : c;
        upperNext = false;
    }
    return field;
}

TypedTable::TypedTable(const TableDescriptor& declaration, QString rowClassName,
                       QString companionClassName, InsertCheck insertCheck)
    : declaration_(declaration),
      rowClassName_(std::move(rowClassName)),
      companionClassName_(std::move(companionClassName)),
      insertCheck_(insertCheck) {
    columns_.reserve(declaration.columns().size());
    for (const ColumnDescriptor& column : declaration.columns()) {
        columns_.append(TypedColumn{column.name, camelCaseFieldName(column.name),
                                    typedTableKindOf(column), column.nullable,
                                    column.constraint.startsWith(QStringLiteral("DEFAULT "))});
    }
}

const QString& TypedTable::tableName() const {
    return declaration_.name();
}

const QStringList& TypedTable::primaryKey() const {
    return declaration_.primaryKey();
}

const QStringList& TypedTable::customConstraints() const {
    return declaration_.tableConstraints();
}

QString TypedTable::selectColumns(QStringView alias) const {
    QStringList names;
    names.reserve(columns_.size());
    for (const TypedColumn& column : columns_) {
        const QString quoted = u'"' + column.name + u'"';
        if (alias.isEmpty()) {
            names << quoted;
        } else {
            names << alias.toString() + u'.' + quoted + QStringLiteral(" AS \"") +
                         alias.toString() + u'.' + column.name + u'"';
        }
    }
    return names.join(QStringLiteral(", "));
}

IntegrityVerification TypedTable::verifyValues(const QList<std::optional<SqlValue>>& values,
                                               bool isInserting) const {
    if (values.size() != columns_.size()) {
        throw std::invalid_argument("a value slot per column of " + tableName().toStdString());
    }
    QList<IntegrityFailure> failures;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const TypedColumn& column = columns_[i];
        const std::optional<SqlValue>& value = values[i];
        if (value) {
            if (!column.nullable && std::holds_alternative<std::nullptr_t>(*value)) {
                failures.append({column.fieldName, IntegrityFailureKind::nullNotAllowed});
            }
        } else if (isInserting && insertCheck_ == InsertCheck::requiredColumns &&
                   !column.nullable && !column.hasDefault) {
            failures.append({column.fieldName, IntegrityFailureKind::missing});
        }
    }
    return IntegrityVerification(tableName(), std::move(failures));
}

IntegrityVerification TypedTable::validateIntegrity(const TableRow& row, bool isInserting) const {
    if (&row.table() != this) {
        throw std::invalid_argument("a row of another table than " + tableName().toStdString());
    }
    QList<std::optional<SqlValue>> values;
    values.reserve(columns_.size());
    for (const SqlValue& value : row.values()) {
        if (std::holds_alternative<std::nullptr_t>(value)) {
            values.append(std::nullopt);
        } else {
            values.append(value);
        }
    }
    return verifyValues(values, isInserting);
}

IntegrityVerification TypedTable::validateIntegrity(const TableCompanion& companion,
                                                    bool isInserting) const {
    if (&companion.table() != this) {
        throw std::invalid_argument("a companion of another table than " +
                                    tableName().toStdString());
    }
    return verifyValues(companion.columnSlots(), isInserting);
}

std::expected<QList<SqlValue>, InternalPersistenceError> TypedTable::readValues(
    const ResultRow& row, QStringView prefix) const {
    QList<SqlValue> values;
    values.reserve(columns_.size());
    for (const TypedColumn& column : columns_) {
        const QString key = prefix.isEmpty() ? column.name : prefix.toString() + u'.' + column.name;
        const auto found = row.constFind(key);
        if (found == row.constEnd()) {
            return std::unexpected(InternalPersistenceError(
                tableName() + QStringLiteral(": the result has no column ") + key));
        }
        if (const std::optional<QString> refusal = typedValueRefusal(column, *found)) {
            return std::unexpected(InternalPersistenceError(tableName() + u'.' + column.name +
                                                            QStringLiteral(": ") + *refusal));
        }
        values.append(*found);
    }
    return values;
}

}  // namespace corvel::data
