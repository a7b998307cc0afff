#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// One result row as the journal code reads it: the columns in result order and their values.
// INTEGER reads as qint64, REAL as double, TEXT as QString, BLOB as QByteArray and NULL as a null
// QVariant.
struct SqlRow {
    QStringList columns;
    QVariantList values;

    // The value of the named column; throws std::out_of_range for a column the row lacks.
    const QVariant& value(QStringView column) const;
    QString text(QStringView column) const { return value(column).toString(); }
    QByteArray bytes(QStringView column) const { return value(column).toByteArray(); }
    bool isNull(QStringView column) const { return value(column).isNull(); }

    friend bool operator==(const SqlRow&, const SqlRow&) = default;
};

// Binds each argument in order (qint64/int/bool as INTEGER, double as REAL, QString as TEXT,
// QByteArray as BLOB, a null QVariant as NULL; anything else throws std::invalid_argument), runs
// the statement and returns every row. SQLite failures are thrown as sqlite::SqliteError.
QList<SqlRow> selectRows(sqlite::Connection& connection, QByteArrayView sql,
                         const QVariantList& arguments = {});
// The same for a statement whose rows are not wanted.
void runStatement(sqlite::Connection& connection, QByteArrayView sql,
                  const QVariantList& arguments = {});

// "?,?,...,?" with `count` placeholders, for the IN lists of id lookups.
QByteArray placeholders(qsizetype count);

}  // namespace corvel::data
