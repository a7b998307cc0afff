#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvel::data {

// One column of a declared table: rendered as its quoted name, the SQL type, " NULL" or
// " NOT NULL", then its column constraint when it has one.
struct ColumnDescriptor {
    QString name;
    QString sqlType;
    bool nullable = false;
    QString constraint;

    friend bool operator==(const ColumnDescriptor&, const ColumnDescriptor&) = default;
};

// A declared table: its columns in order, the primary key and the table checks in order.
// The CREATE text is part of the stored schema, so it is built one fixed way.
class TableDescriptor {
public:
    TableDescriptor(QString name, QList<ColumnDescriptor> columns, QStringList primaryKey,
                    QStringList tableConstraints);

    const QString& name() const { return name_; }
    const QList<ColumnDescriptor>& columns() const { return columns_; }
    const QStringList& primaryKey() const { return primaryKey_; }
    const QStringList& tableConstraints() const { return tableConstraints_; }
    QStringList columnNames() const;
    // nullptr when the table has no such column.
    const ColumnDescriptor* column(const QString& name) const;

    // CREATE TABLE IF NOT EXISTS "<name>" ("<column>" <TYPE> NOT NULL ..., PRIMARY KEY
    // ("<key>"), <constraint>, ...).
    QString createStatement() const;
    // The same definition created under another name (a rebuild's versioned copy).
    QString createStatementAs(const QString& tableName) const;

private:
    QString name_;
    QList<ColumnDescriptor> columns_;
    QStringList primaryKey_;
    QStringList tableConstraints_;
};

}  // namespace corvel::data
