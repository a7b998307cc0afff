#include "corvel_data/sync_store/sql_rows.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/store_failure.h"

#include <stdexcept>

namespace corvel::data {

namespace {

void sqlRowsBind(sqlite::Statement& statement, const QVariantList& arguments) {
    if (arguments.size() != statement.parameterCount()) {
        throw std::invalid_argument("statement argument count");
    }
    for (int i = 0; i < arguments.size(); ++i) {
        const QVariant& argument = arguments.at(i);
        const int index = i + 1;
        if (argument.isNull()) {
            statement.bindNull(index);
            continue;
        }
        switch (argument.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
                statement.bind(index, argument.toLongLong());
                break;
            case QMetaType::Bool:
                statement.bind(index, argument.toBool());
                break;
            case QMetaType::Double:
                statement.bind(index, argument.toDouble());
                break;
            case QMetaType::QString:
                statement.bind(index, QStringView(argument.toString()));
                break;
            case QMetaType::QByteArray:
                statement.bind(index, argument.toByteArray());
                break;
            default:
                throw std::invalid_argument("unsupported statement argument");
        }
    }
}

sqlite::Statement sqlRowsPrepare(sqlite::Connection& connection, QByteArrayView sql,
                                 const QVariantList& arguments) {
    sqlite::Statement statement = sqlValue(connection.prepareCached(sql));
    sqlRowsBind(statement, arguments);
    return statement;
}

}  // namespace

const QVariant& SqlRow::value(QStringView column) const {
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i) == column) {
            return values.at(i);
        }
    }
    throw std::out_of_range("no such column in row");
}

QList<SqlRow> selectRows(sqlite::Connection& connection, QByteArrayView sql,
                         const QVariantList& arguments) {
    sqlite::Statement statement = sqlRowsPrepare(connection, sql, arguments);
    const int count = statement.columnCount();
    QStringList columns;
    columns.reserve(count);
    for (int c = 0; c < count; ++c) {
        columns.append(statement.columnName(c));
    }
    QList<SqlRow> rows;
    sqlValue(statement.forEach([&](const sqlite::Statement& row) {
        SqlRow out{columns, {}};
        out.values.reserve(count);
        for (int c = 0; c < count; ++c) {
            switch (row.columnType(c)) {
                case sqlite::ColumnType::Null:
                    out.values.append(QVariant());
                    break;
                case sqlite::ColumnType::Integer:
                    out.values.append(QVariant(qint64(row.columnInt64(c))));
                    break;
                case sqlite::ColumnType::Real:
                    out.values.append(QVariant(row.columnDouble(c)));
                    break;
                case sqlite::ColumnType::Text:
                    out.values.append(QVariant(row.columnText(c)));
                    break;
                case sqlite::ColumnType::Blob:
                    out.values.append(QVariant(row.columnBlob(c)));
                    break;
            }
        }
        rows.append(std::move(out));
    }));
    return rows;
}

void runStatement(sqlite::Connection& connection, QByteArrayView sql,
                  const QVariantList& arguments) {
    sqlite::Statement statement = sqlRowsPrepare(connection, sql, arguments);
    sqlValue(statement.run());
}

QByteArray placeholders(qsizetype count) {
    QByteArray text;
    text.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0) {
            text.append(',');
        }
        text.append('?');
    }
    return text;
}

}  // namespace corvel::data
