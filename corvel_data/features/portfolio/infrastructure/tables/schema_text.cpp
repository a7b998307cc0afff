#include "corvel_data/features/portfolio/infrastructure/tables/schema_text.h"

#include "corvel_data/sqlite/connection.h"

#include <cstdint>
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

QString references(const char* table) {
    return QStringLiteral("REFERENCES %1 (id) ON DELETE RESTRICT").arg(QString::fromLatin1(table));
}

QString instantCheck(const char* column) {
    return QStringLiteral("CHECK (substr(%1, -1, 1) = 'Z')").arg(QString::fromLatin1(column));
}

QString nullableInstantCheck(const char* column) {
    return QStringLiteral("CHECK (%1 IS NULL OR substr(%1, -1, 1) = 'Z')")
        .arg(QString::fromLatin1(column));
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
    auto done = connection.exec(sql.toUtf8());
    if (!done) {
        return std::unexpected(PersistenceError(std::move(done.error())));
    }
    return {};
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
    for (const QString& sql : statements) {
        if (auto done = run(connection, sql); !done) {
            return done;
        }
    }
    return {};
}

std::expected<bool, PersistenceError> hasColumn(sqlite::Connection& connection,
                                                const QString& table, const QString& column) {
    auto found = connection.scalar<std::int64_t>(
        "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?", table, column);
    if (!found) {
        return std::unexpected(PersistenceError(std::move(found.error())));
    }
    return found->value_or(0) > 0;
}

std::expected<std::optional<QString>, PersistenceError> storedSql(sqlite::Connection& connection,
                                                                  const QString& type,
                                                                  const QString& name) {
    auto sql = connection.scalar<QString>(
        "SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", type, name);
    if (!sql) {
        return std::unexpected(PersistenceError(std::move(sql.error())));
    }
    return *sql;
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
    auto sql = storedSql(connection, QStringLiteral("trigger"), name);
    if (!sql) {
        return std::unexpected(sql.error());
    }
    if (!sql->has_value() || !(*sql)->contains(fragment)) {
        return std::unexpected(PersistenceError(CorruptPortfolioMetadata(missingCode)));
    }
    const QString edited = replaceFirst(**sql, fragment, replacement);
    return run(connection, QStringList{QStringLiteral("DROP TRIGGER %1").arg(name), edited});
}

}  // namespace corvel::data::schema_text
