#include "corvel_data/tables/table_descriptor.h"

#include <utility>

namespace corvel::data {

namespace {

QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

}  // namespace

TableDescriptor::TableDescriptor(QString name, QList<ColumnDescriptor> columns,
                                 QStringList primaryKey, QStringList tableConstraints)
    : name_(std::move(name)),
      columns_(std::move(columns)),
      primaryKey_(std::move(primaryKey)),
      tableConstraints_(std::move(tableConstraints)) {}

QStringList TableDescriptor::columnNames() const {
    QStringList names;
    names.reserve(columns_.size());
    for (const ColumnDescriptor& column : columns_) {
        names << column.name;
    }
    return names;
}

const ColumnDescriptor* TableDescriptor::column(const QString& name) const {
    for (const ColumnDescriptor& column : columns_) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

QString TableDescriptor::createStatement() const {
    return createStatementAs(name_);
}

QString TableDescriptor::createStatementAs(const QString& tableName) const {
    QStringList parts;
    for (const ColumnDescriptor& column : columns_) {
        QString part = quoted(column.name) + u' ' + column.sqlType +
                       (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (!column.constraint.isEmpty()) {
            part += u' ' + column.constraint;
        }
        parts << part;
    }
    if (!primaryKey_.isEmpty()) {
        QStringList keys;
        for (const QString& key : primaryKey_) {
            keys << quoted(key);
        }
        parts << QStringLiteral("PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + u')';
    }
    parts << tableConstraints_;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(tableName) +
           QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
}

}  // namespace corvel::data
