#include "corvel_data/tables/schema_step_support.h"

#include "corvel_data/sqlite/connection.h"

#include <cstdint>
#include <utility>

namespace corvel::data::schema_steps {

namespace {

std::unexpected<PersistenceError> failed(sqlite::SqliteError error) {
    return std::unexpected(PersistenceError(std::move(error)));
}

}  // namespace

StepResult exec(sqlite::Connection& connection, const QString& sql) {
    auto done = connection.exec(sql.toUtf8());
    if (!done) {
        return failed(std::move(done.error()));
    }
    return {};
}

StepResult execAll(sqlite::Connection& connection, const QStringList& statements) {
    for (const QString& sql : statements) {
        if (auto done = exec(connection, sql); !done) {
            return done;
        }
    }
    return {};
}

std::expected<std::optional<QString>, PersistenceError> storedSql(sqlite::Connection& connection,
                                                                  const QString& type,
                                                                  const QString& name) {
    auto sql = connection.scalar<QString>(
        "SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", type, name);
    if (!sql) {
        return failed(std::move(sql.error()));
    }
    return *sql;
}

std::expected<bool, PersistenceError> objectExists(sqlite::Connection& connection,
                                                   const QString& type, const QString& name) {
    auto found = connection.scalar<std::int64_t>(
        "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?", type, name);
    if (!found) {
        return failed(std::move(found.error()));
    }
    return found->has_value();
}

std::expected<QStringList, PersistenceError> columnNames(sqlite::Connection& connection,
                                                         const QString& table) {
    auto statement = connection.query("SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
    if (!statement) {
        return failed(std::move(statement.error()));
    }
    QStringList names;
    auto read =
        statement->forEach([&names](const sqlite::Statement& row) { names << row.columnText(0); });
    if (!read) {
        return failed(std::move(read.error()));
    }
    return names;
}

std::expected<bool, PersistenceError> hasColumn(sqlite::Connection& connection,
                                                const QString& table, const QString& column) {
    auto found = connection.scalar<std::int64_t>(
        "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", table, column);
    if (!found) {
        return failed(std::move(found.error()));
    }
    return found->has_value();
}

std::expected<bool, PersistenceError> columnNotNull(sqlite::Connection& connection,
                                                    const QString& table, const QString& column) {
    auto flag = connection.scalar<std::int64_t>(
        "SELECT \"notnull\" FROM pragma_table_info(?) WHERE name = ?", table, column);
    if (!flag) {
        return failed(std::move(flag.error()));
    }
    return flag->value_or(0) == 1;
}

StepResult rewriteTrigger(sqlite::Connection& connection, const QString& name,
                          const QString& fragment, const QString& replacement,
                          const QString& guardCode) {
    auto sql = storedSql(connection, QStringLiteral("trigger"), name);
    if (!sql) {
        return std::unexpected(sql.error());
    }
    if (!sql->has_value() || !(*sql)->contains(fragment)) {
        return std::unexpected(PersistenceError(CorruptPortfolioMetadata(guardCode)));
    }
    QString rewritten = **sql;
    rewritten.replace(rewritten.indexOf(fragment), fragment.size(), replacement);
    return execAll(connection,
                   {QStringLiteral("DROP TRIGGER %1").arg(quotedIdentifier(name)), rewritten});
}

QString quotedIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QStringList dropTriggerStatements(const QStringList& names) {
    QStringList statements;
    for (const QString& name : names) {
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name);
    }
    return statements;
}

std::expected<QList<SavedSchemaObject>, PersistenceError> dependentObjects(
    sqlite::Connection& connection, const QStringList& tables) {
    auto statement = connection.query(
        "SELECT type, name, sql, tbl_name FROM sqlite_master WHERE sql IS NOT NULL AND type IN "
        "('index', 'trigger') ORDER BY type, name");
    if (!statement) {
        return failed(std::move(statement.error()));
    }
    QList<SavedSchemaObject> objects;
    auto read = statement->forEach([&objects, &tables](const sqlite::Statement& row) {
        const QString type = row.columnText(0);
        const QString sql = row.columnText(2);
        bool dependent = false;
        for (const QString& table : tables) {
            dependent = dependent || (type == u"index" ? row.columnText(3) == table
                                                       : sql.toLower().contains(table));
        }
        if (dependent) {
            objects.append({type, row.columnText(1), sql});
        }
    });
    if (!read) {
        return failed(std::move(read.error()));
    }
    return objects;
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

StepResult requireForeignKeysClean(sqlite::Connection& connection, const QString& code) {
    auto statement = connection.prepare("PRAGMA foreign_key_check");
    if (!statement) {
        return failed(std::move(statement.error()));
    }
    auto stepped = statement->step();
    if (!stepped) {
        return failed(std::move(stepped.error()));
    }
    if (*stepped == sqlite::StepResult::Row) {
        return std::unexpected(PersistenceError(CorruptPortfolioMetadata(code)));
    }
    return {};
}

ColumnDescriptor notNullColumn(const char* name, const char* type, QString constraint) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), false, std::move(constraint)};
}

ColumnDescriptor nullableColumn(const char* name, const char* type, QString constraint) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), true, std::move(constraint)};
}

ColumnDescriptor booleanColumn(const char* name) {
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

QString checkInstants(const QStringList& columns) {
    QStringList rules;
    for (const QString& column : columns) {
        rules << instantRule(column);
    }
    return check(rules.join(QStringLiteral(" AND ")));
}

QString checkNullableInstant(const QString& column) {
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

QString fingerprintRule(const QString& column) {
    return QStringLiteral("length(%1) = 64 AND %1 = lower(%1)").arg(column);
}

QString currencyRule(const QString& column) {
    return QStringLiteral("length(%1) = 3 AND %1 = upper(%1)").arg(column);
}

}  // namespace corvel::data::schema_steps
