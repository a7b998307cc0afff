#include "corvel_data/tables/table_row.h"

#include "corvel_base/json/json.h"
#include "corvel_data/tables/typed_table.h"

#include <QHashFunctions>

#include <stdexcept>
#include <utility>

namespace corvel::data {

namespace {

bool tableRowIsNull(const SqlValue& value) {
    return std::holds_alternative<std::nullptr_t>(value);
}

}  // namespace

TableRow::TableRow(const TypedTable& table, QList<SqlValue> values)
    : table_(&table), values_(std::move(values)) {
    const QList<TypedColumn>& columns = table.columns();
    if (values_.size() != columns.size()) {
        throw std::invalid_argument("a value per column of " + table.tableName().toStdString());
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (const std::optional<QString> refusal = typedValueRefusal(columns[i], values_[i])) {
            throw std::invalid_argument(table.tableName().toStdString() + "." +
                                        columns[i].name.toStdString() + ": " +
                                        refusal->toStdString());
        }
    }
}

ColumnValues TableRow::columnValues() const {
    const QList<TypedColumn>& columns = table_->columns();
    ColumnValues written;
    written.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!tableRowIsNull(values_[i])) {
            written.append({columns[i].name, values_[i]});
        }
    }
    return written;
}

base::JsonObject TableRow::toJson() const {
    const QList<TypedColumn>& columns = table_->columns();
    base::JsonObject json;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const SqlValue& value = values_[i];
        base::JsonValue field;
        if (const auto* text = std::get_if<QString>(&value)) {
            field = *text;
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            field = columns[i].kind == TypedValueKind::boolean ? base::JsonValue(*integer == 1)
                                                               : base::JsonValue(*integer);
        }
        json.insert(columns[i].fieldName, std::move(field));
    }
    return json;
}

QString TableRow::toString() const {
    const QList<TypedColumn>& columns = table_->columns();
    QStringList fields;
    fields.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        fields << columns[i].fieldName + QStringLiteral(": ") +
                      printedTypedValue(columns[i], values_[i]);
    }
    return table_->rowClassName() + u'(' + fields.join(QStringLiteral(", ")) + u')';
}

std::size_t TableRow::hash(std::size_t seed) const {
    for (const SqlValue& value : values_) {
        // The alternative's index keeps NULL, 0 and "" apart.
        const auto kind = static_cast<int>(value.index());
        if (const auto* text = std::get_if<QString>(&value)) {
            seed = qHashMulti(seed, kind, *text);
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            seed = qHashMulti(seed, kind, static_cast<qint64>(*integer));
        } else {
            seed = qHashMulti(seed, kind);
        }
    }
    return seed;
}

QList<SqlValue> TableRow::replacedValues(const QList<std::optional<SqlValue>>& replacements) const {
    if (replacements.size() != values_.size()) {
        throw std::invalid_argument("a replacement slot per column of " +
                                    table_->tableName().toStdString());
    }
    QList<SqlValue> replaced = values_;
    for (qsizetype i = 0; i < replacements.size(); ++i) {
        if (replacements[i]) {
            replaced[i] = *replacements[i];
        }
    }
    return replaced;
}

const QString& TableRow::textAt(qsizetype column) const {
    return std::get<QString>(values_[column]);
}

std::optional<QString> TableRow::optionalTextAt(qsizetype column) const {
    if (const auto* text = std::get_if<QString>(&values_[column])) {
        return *text;
    }
    return std::nullopt;
}

std::int64_t TableRow::integerAt(qsizetype column) const {
    return std::get<std::int64_t>(values_[column]);
}

std::optional<std::int64_t> TableRow::optionalIntegerAt(qsizetype column) const {
    if (const auto* integer = std::get_if<std::int64_t>(&values_[column])) {
        return *integer;
    }
    return std::nullopt;
}

bool TableRow::booleanAt(qsizetype column) const {
    return integerAt(column) == 1;
}

}  // namespace corvel::data
