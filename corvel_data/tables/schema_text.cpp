#include "corvel_data/tables/schema_text.h"

#include <utility>

namespace corvel::data::schema_text {

ColumnDescriptor notNull(const char* name, const char* type, QString constraint) {
    return schema_steps::notNullColumn(name, type, std::move(constraint));
}

ColumnDescriptor nullable(const char* name, const char* type, QString constraint) {
    return schema_steps::nullableColumn(name, type, std::move(constraint));
}

ColumnDescriptor boolean(const char* name) {
    return schema_steps::booleanColumn(name);
}

QString references(const char* table) {
    return QStringLiteral("REFERENCES %1 (id) ON DELETE RESTRICT").arg(QString::fromLatin1(table));
}

QString instantCheck(const char* column) {
    return schema_steps::checkInstants({QString::fromLatin1(column)});
}

QString nullableInstantCheck(const char* column) {
    return schema_steps::checkNullableInstant(QString::fromLatin1(column));
}

QString dateCheck(const char* column) {
    return QStringLiteral("CHECK (length(%1) = 10 AND date(%1, '+0 days') = %1)")
        .arg(QString::fromLatin1(column));
}

QString shortIdCheck(const char* column) {
    return QStringLiteral(
               "CHECK (length(%1) = 36 AND %1 = lower(%1) AND substr(%1, 15, 1) = '7' AND "
               "substr(%1, 20, 1) IN ('8', '9', 'a', 'b'))")
        .arg(QString::fromLatin1(column));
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
