#include "corvel_data/tables/schema_text.h"

#include <utility>

namespace corvel::data::schema_text {

ColumnDescriptor notNull(const char* name, const char* type, QString constraint) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), false, std::move(constraint)};
}

ColumnDescriptor nullable(const char* name, const char* type, QString constraint) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), true, std::move(constraint)};
}

ColumnDescriptor boolean(const char* name) {
    const QString column = QString::fromLatin1(name);
    return {column, QStringLiteral("INTEGER"), false,
            QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(column)};
}

QString idRule(const QString& column) {
    return QStringLiteral(
               "length(%1) = 36 AND %1 = lower(%1) AND substr(%1, 15, 1) = '7' AND substr(%1, "
               "20, 1) IN ('8', '9', 'a', 'b')")
        .arg(column);
}

QString check(const QString& expression) {
    return QStringLiteral("CHECK (") + expression + u')';
}

QString instantRule(const QString& column) {
    // GLOB fixes the shape; the byte count refuses a NUL, after which GLOB and length() stop
    // reading; strftime refuses a date or time that does not exist (IS, because it gives NULL
    // for text it cannot read). Only the first 19 characters go to strftime: it would round a
    // fraction such as .999999 up to the next second.
    static const QString digits3 = QStringLiteral("[0-9][0-9][0-9]");
    static const QString seconds = QStringLiteral(
        "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].");
    static const QString millisecondsShape = seconds + digits3 + u'Z';
    static const QString microsecondsShape = seconds + digits3 + digits3 + u'Z';
    return QStringLiteral(
               "(%1 GLOB '%2' OR (%1 GLOB '%3' AND substr(%1, 24, 3) <> '000')) AND "
               "length(CAST(%1 AS BLOB)) = length(%1) AND strftime('%Y-%m-%dT%H:%M:%S', "
               "substr(%1, 1, 19), '+0 days') IS substr(%1, 1, 19)")
        .arg(column, millisecondsShape, microsecondsShape);
}

QString nullableInstantRule(const QString& column) {
    return QStringLiteral("%1 IS NULL OR (%2)").arg(column, instantRule(column));
}

QString instantCheck(const QStringList& columns) {
    QStringList rules;
    for (const QString& column : columns) {
        rules << instantRule(column);
    }
    return check(rules.join(QStringLiteral(" AND ")));
}

QString nullableInstantCheck(const QString& column) {
    return check(nullableInstantRule(column));
}

QString instantOrderKey(const QString& expression) {
    return QStringLiteral(
               "(substr(%1, 1, 23) || CASE length(%1) WHEN 27 THEN substr(%1, 24, 3) ELSE '000' "
               "END)")
        .arg(expression);
}

QString instantOrderKeyAfterAll() {
    // Every key is "YYYY-MM-DDTHH:MM:SS.uuuuuu"; "Z" sorts after the "." of the latest one.
    return QStringLiteral("'9999-12-31T23:59:59Z'");
}

QString utf16LengthRule(const QString& column, int minimum, int maximum) {
    // hex(zeroblob(n)) is n times "00": the pattern asks for n supplementary characters.
    return QStringLiteral(
               "length(%1) BETWEEN %2 AND %3 AND %1 NOT GLOB (replace(hex(zeroblob(%3 + 1 - "
               "length(%1))), '00', '*[' || char(65536) || '-' || char(1114111) || ']') || '*')")
        .arg(column)
        .arg(minimum)
        .arg(maximum);
}

QString utf16LengthCheck(const char* column, int minimum, int maximum) {
    return check(utf16LengthRule(QString::fromLatin1(column), minimum, maximum));
}

QString nullableUtf16LengthCheck(const char* column, int minimum, int maximum) {
    const QString name = QString::fromLatin1(column);
    return check(
        QStringLiteral("%1 IS NULL OR (%2)").arg(name, utf16LengthRule(name, minimum, maximum)));
}

QString fingerprintRule(const QString& column) {
    return QStringLiteral("length(%1) = 64 AND %1 = lower(%1)").arg(column);
}

QString currencyRule(const QString& column) {
    return QStringLiteral("length(%1) = 3 AND %1 = upper(%1)").arg(column);
}

QString nullableFingerprintCheck(const char* column) {
    return QStringLiteral("CHECK (%1 IS NULL OR (%2))")
        .arg(QString::fromLatin1(column), fingerprintRule(QString::fromLatin1(column)));
}

QString currencyCheck(const char* column) {
    return check(currencyRule(QString::fromLatin1(column)));
}

QString lengthCheck(const char* column, int length) {
    return QStringLiteral("CHECK (length(%1) = %2)").arg(QString::fromLatin1(column)).arg(length);
}

QString lengthCheck(const char* column, int minimum, int maximum) {
    return QStringLiteral("CHECK (length(%1) BETWEEN %2 AND %3)")
        .arg(QString::fromLatin1(column))
        .arg(minimum)
        .arg(maximum);
}

QString nullableLengthCheck(const char* column, int length) {
    return QStringLiteral("CHECK (%1 IS NULL OR length(%1) = %2)")
        .arg(QString::fromLatin1(column))
        .arg(length);
}

QString nullableLengthCheck(const char* column, int minimum, int maximum) {
    return QStringLiteral("CHECK (%1 IS NULL OR length(%1) BETWEEN %2 AND %3)")
        .arg(QString::fromLatin1(column))
        .arg(minimum)
        .arg(maximum);
}

QString nullableMaximumLengthCheck(const char* column, int maximum) {
    return QStringLiteral("CHECK (%1 IS NULL OR length(%1) <= %2)")
        .arg(QString::fromLatin1(column))
        .arg(maximum);
}

QString references(const char* table) {
    return references(QString::fromLatin1(table));
}

QString references(const QString& table) {
    return QStringLiteral("REFERENCES %1 (id) ON DELETE RESTRICT").arg(table);
}

QString shortIdCheck(const char* column) {
    return check(idRule(QString::fromLatin1(column)));
}

QString domainIdCheck(const char* column) {
    return QStringLiteral(
               "CHECK (length(%1) = 36 AND %1 = lower(%1) AND substr(%1, 9, 1) = '-' AND "
               "substr(%1, 14, 1) = '-' AND substr(%1, 15, 1) = '7' AND substr(%1, 19, 1) = "
               "'-' AND substr(%1, 24, 1) = '-' AND substr(%1, 20, 1) IN ('8', '9', 'a', 'b'))")
        .arg(QString::fromLatin1(column));
}

QString instantCheck(const char* column) {
    return instantCheck(QStringList{QString::fromLatin1(column)});
}

QString nullableInstantCheck(const char* column) {
    return nullableInstantCheck(QString::fromLatin1(column));
}

QString instantColumn(const char* column) {
    const QString name = QString::fromLatin1(column);
    return name + QStringLiteral(" TEXT NOT NULL ") + instantCheck(QStringList{name});
}

QString nullableInstantColumn(const char* column) {
    const QString name = QString::fromLatin1(column);
    return name + QStringLiteral(" TEXT NULL ") + nullableInstantCheck(name);
}

QString dateCheck(const char* column) {
    return QStringLiteral("CHECK (length(%1) = 10 AND date(%1, '+0 days') = %1)")
        .arg(QString::fromLatin1(column));
}

QString indexStatement(const IndexShape& shape, bool declared) {
    QString sql =
        QStringLiteral("CREATE %1INDEX %2%3 ON %4%5(%6)")
            .arg(shape.unique ? QStringLiteral("UNIQUE ") : QString(),
                 declared ? QString() : QStringLiteral("IF NOT EXISTS "), QLatin1String(shape.name),
                 QLatin1String(shape.table), declared ? QStringLiteral(" ") : QString(),
                 QLatin1String(shape.columns));
    if (shape.where != nullptr) {
        sql += QStringLiteral(" WHERE ") + QLatin1String(shape.where);
    }
    return sql;
}

QStringList indexStatements(std::span<const IndexShape> shapes, bool declared) {
    QStringList statements;
    for (const IndexShape& shape : shapes) {
        statements << indexStatement(shape, declared);
    }
    return statements;
}

SchemaStatement index(const char* name, const char* table, const char* sql) {
    return {QString::fromLatin1(name), QString::fromLatin1(table), QString::fromLatin1(sql)};
}

SchemaStatement alwaysAbortTrigger(const QString& name, const QString& event, const QString& table,
                                   const QString& code) {
    return {name, table,
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                .arg(name, event, table, code)};
}

SchemaStatement conditionalAbortTrigger(const QString& name, const QString& timing,
                                        const QString& table, const QString& condition,
                                        const QString& code) {
    return {
        name, table,
        QStringLiteral("CREATE TRIGGER %1 %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
            .arg(name, timing, table, condition, code)};
}

QString abortCheck(const QString& condition, const QString& code) {
    return QStringLiteral("SELECT CASE WHEN %1 THEN RAISE(ABORT, '%2') END;").arg(condition, code);
}

QString ifNotExists(const QString& createStatement) {
    for (const QString& keyword :
         {QStringLiteral("CREATE UNIQUE INDEX "), QStringLiteral("CREATE INDEX "),
          QStringLiteral("CREATE TRIGGER "), QStringLiteral("CREATE TABLE ")}) {
        if (createStatement.startsWith(keyword)) {
            return keyword + QStringLiteral("IF NOT EXISTS ") + createStatement.mid(keyword.size());
        }
    }
    return createStatement;
}

SchemaStatement ifNotExists(const SchemaStatement& statement) {
    return {statement.name, statement.table, ifNotExists(statement.sql)};
}

std::expected<void, PersistenceError> run(sqlite::Connection& connection, const QString& sql) {
    return schema_steps::exec(connection, sql);
}

std::expected<void, PersistenceError> run(sqlite::Connection& connection,
                                          const QList<SchemaStatement>& statements) {
    for (const SchemaStatement& statement : statements) {
        if (auto done = run(connection, statement.sql); !done) {
            return done;
        }
    }
    return {};
}

std::expected<void, PersistenceError> run(sqlite::Connection& connection,
                                          const QStringList& statements) {
    return schema_steps::execAll(connection, statements);
}

QString replaceFirst(const QString& text, const QString& fragment, const QString& replacement) {
    const qsizetype at = text.indexOf(fragment);
    if (at < 0) {
        return text;
    }
    return text.left(at) + replacement + text.mid(at + fragment.size());
}

std::expected<void, PersistenceError> replaceTriggerFragment(sqlite::Connection& connection,
                                                             const QString& name,
                                                             const QString& fragment,
                                                             const QString& replacement,
                                                             const QString& missingCode) {
    return schema_steps::rewriteTrigger(connection, name, fragment, replacement, missingCode);
}

}  // namespace corvel::data::schema_text
