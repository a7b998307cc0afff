#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// What the table groups of the workspace schema share: running a list of statements, reading the
// stored schema back, and rewriting a stored trigger around a required fragment. The texts they
// run are built by schema_text. Nothing here
// opens a transaction; the caller decides.
namespace schema_steps {

using StepResult = std::expected<void, PersistenceError>;

StepResult exec(sqlite::Connection& connection, const QString& sql);
StepResult execAll(sqlite::Connection& connection, const QStringList& statements);

// The stored SQL of a table, index or trigger; nullopt when there is no such object.
std::expected<std::optional<QString>, PersistenceError> storedSql(sqlite::Connection& connection,
                                                                  const QString& type,
                                                                  const QString& name);
std::expected<bool, PersistenceError> objectExists(sqlite::Connection& connection,
                                                   const QString& type, const QString& name);
// Column names in table order (PRAGMA table_info).
std::expected<QStringList, PersistenceError> columnNames(sqlite::Connection& connection,
                                                         const QString& table);
std::expected<bool, PersistenceError> hasColumn(sqlite::Connection& connection,
                                                const QString& table, const QString& column);
// True when the column exists and is declared NOT NULL.
std::expected<bool, PersistenceError> columnNotNull(sqlite::Connection& connection,
                                                    const QString& table, const QString& column);

// Reads the trigger's stored SQL, requires `fragment` in it (else CorruptPortfolioMetadata with
// `guardCode`), drops the trigger and creates it again with the first occurrence of the
// fragment replaced.
StepResult rewriteTrigger(sqlite::Connection& connection, const QString& name,
                          const QString& fragment, const QString& replacement,
                          const QString& guardCode);

// A name between double quotes with inner quotes doubled.
QString quotedIdentifier(const QString& name);

// "DROP TRIGGER IF EXISTS <name>" for each name.
QStringList dropTriggerStatements(const QStringList& names);

// The index and trigger statements that a table rebuild saves and runs again: every index on
// one of `tables` and every trigger whose lower-cased SQL mentions one of them, ordered by type
// and then name (indexes before triggers).
struct SavedSchemaObject {
    QString type;
    QString name;
    QString sql;
};
std::expected<QList<SavedSchemaObject>, PersistenceError> dependentObjects(
    sqlite::Connection& connection, const QStringList& tables);

// Fails with CorruptPortfolioMetadata(code) when "PRAGMA foreign_key_check" reports any row.
StepResult requireForeignKeysClean(sqlite::Connection& connection, const QString& code);

}  // namespace schema_steps
}  // namespace corvel::data
