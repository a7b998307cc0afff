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

}  // namespace corvel::data::schema_steps
