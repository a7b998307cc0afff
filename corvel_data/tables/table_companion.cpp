#include "corvel_data/tables/table_companion.h"

#include "corvel_data/tables/typed_table.h"

#include <stdexcept>
#include <utility>

namespace corvel::data {

TableCompanion::TableCompanion(const TypedTable& table, QList<std::optional<SqlValue>> columnSlots)
    : table_(&table), slots_(std::move(columnSlots)) {
    if (slots_.size() != table.columns().size()) {
        throw std::invalid_argument("a slot per column of " + table.tableName().toStdString());
    }
    const QList<TypedColumn>& columns = table.columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // A present NULL is the integrity check's to refuse, with the column's field name.
        if (!slots_[i] || std::holds_alternative<std::nullptr_t>(*slots_[i])) {
            continue;
        }
        if (const std::optional<QString> refusal = typedValueRefusal(columns[i], *slots_[i])) {
            throw std::invalid_argument(table.tableName().toStdString() + "." +
                                        columns[i].name.toStdString() + ": " +
                                        refusal->toStdString());
        }
    }
}

ColumnValues TableCompanion::columnValues() const {
    const QList<TypedColumn>& columns = table_->columns();
    ColumnValues written;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (slots_[i]) {
            written.append({columns[i].name, *slots_[i]});
        }
    }
    return written;
}

QString TableCompanion::toString() const {
    const QList<TypedColumn>& columns = table_->columns();
    QStringList printed;
    printed.reserve(columns.size() + 1);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        printed << columns[i].fieldName + QStringLiteral(": ") +
                       (slots_[i] ? QStringLiteral("present(") +
                                        printedTypedValue(columns[i], *slots_[i]) + u')'
                                  : QStringLiteral("absent"));
    }
    printed << QStringLiteral("rowid: absent");
    return table_->companionClassName() + u'(' + printed.join(QStringLiteral(", ")) + u')';
}

}  // namespace corvel::data
