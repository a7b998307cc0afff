#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// One index or trigger of the schema: its name, the table it sits on and the statement that
// creates it. The statement text is part of the stored schema, so it is kept exactly.
struct SchemaStatement {
    QString name;
    QString table;
    QString sql;

    friend bool operator==(const SchemaStatement&, const SchemaStatement&) = default;
};

// Building blocks of the table, index and trigger texts of the workspace schema, and the few
// schema probes the creation steps share. Nothing here opens a transaction.
namespace schema_text {

ColumnDescriptor notNull(const char* name, const char* type, QString constraint = {});
ColumnDescriptor nullable(const char* name, const char* type, QString constraint = {});
// INTEGER NOT NULL with the column check CHECK ("<column>" IN (0, 1)).
ColumnDescriptor boolean(const char* name);

// "REFERENCES <table> (id) ON DELETE RESTRICT", the reference form of declared tables.
QString references(const char* table);

// CHECK of schema_steps::instantRule on the column, and the nullable form.
QString instantCheck(const char* column);
QString nullableInstantCheck(const char* column);
// CHECK (length(<column>) = 10 AND date(<column>, '+0 days') = <column>).
QString dateCheck(const char* column);
// The identifier check without the dash positions, for the column `id` or another column.
QString shortIdCheck(const char* column);

// "CREATE TRIGGER <name> BEFORE <event> ON <table> BEGIN SELECT RAISE(ABORT, '<code>'); END":
// a trigger that refuses every statement of its event.
SchemaStatement alwaysAbortTrigger(const QString& name, const QString& event, const QString& table,
                                   const QString& code);
// A trigger that aborts with `code` whenever `condition` holds.
SchemaStatement conditionalAbortTrigger(const QString& name, const QString& timing,
                                        const QString& table, const QString& condition,
                                        const QString& code);
// One "SELECT CASE WHEN <condition> THEN RAISE(ABORT, '<code>') END;" check of a trigger body.
QString abortCheck(const QString& condition, const QString& code);

// The same CREATE INDEX or CREATE TRIGGER statement with IF NOT EXISTS after its keyword.
QString ifNotExists(const QString& createStatement);
SchemaStatement ifNotExists(const SchemaStatement& statement);

// Runs each statement on its own, stopping at the first failure.
std::expected<void, PersistenceError> run(sqlite::Connection& connection, const QString& sql);
std::expected<void, PersistenceError> run(sqlite::Connection& connection,
                                          const QList<SchemaStatement>& statements);
std::expected<void, PersistenceError> run(sqlite::Connection& connection,
                                          const QStringList& statements);

// Whether the table has the column (an unknown table has none).
using schema_steps::hasColumn;
// The stored SQL of a schema object of that type and name; nullopt when there is none.
using schema_steps::storedSql;

// Replaces the first occurrence of `fragment` in the stored text of trigger `name` by
// `replacement`: drops the trigger and creates it again from the edited text. A missing
// trigger or fragment fails with CorruptPortfolioMetadata `missingCode`.
std::expected<void, PersistenceError> replaceTriggerFragment(sqlite::Connection& connection,
                                                             const QString& name,
                                                             const QString& fragment,
                                                             const QString& replacement,
                                                             const QString& missingCode);

// The text with its first occurrence of `fragment` replaced; the text unchanged when the
// fragment does not occur.
QString replaceFirst(const QString& text, const QString& fragment, const QString& replacement);

}  // namespace schema_text
}  // namespace corvel::data
