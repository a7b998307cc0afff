#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <span>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// What the table groups of the workspace schema share: running a list of statements, reading the
// stored schema back, and rewriting a stored trigger around a required fragment. Nothing here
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

// One index of a table group, kept in parts so that the declared text and the creation step's
// text come from the same column list.
struct IndexShape {
    const char* name;
    const char* table;
    const char* columns;
    bool unique = false;
    const char* where = nullptr;  // a partial index's condition
};

// Declared: "CREATE [UNIQUE ]INDEX <name> ON <table> (<columns>)[ WHERE <where>]". Otherwise the
// creation step's text: "CREATE [UNIQUE ]INDEX IF NOT EXISTS <name> ON <table>(<columns>)[ WHERE
// <where>]". Both texts end up stored, so neither may change.
QString indexStatement(const IndexShape& shape, bool declared);
// indexStatement for each shape, in order.
QStringList indexStatements(std::span<const IndexShape> shapes, bool declared);

// Fails with CorruptPortfolioMetadata(code) when "PRAGMA foreign_key_check" reports any row.
StepResult requireForeignKeysClean(sqlite::Connection& connection, const QString& code);

// Column helpers for typed table declarations.
ColumnDescriptor notNullColumn(const char* name, const char* type, QString constraint = {});
ColumnDescriptor nullableColumn(const char* name, const char* type, QString constraint = {});
// INTEGER NOT NULL with CHECK ("<name>" IN (0, 1)).
ColumnDescriptor booleanColumn(const char* name);

// The identifier rule of the record tables: 36 characters, lower case, version 7, variant
// 8, 9, a or b.
QString idRule(const QString& column);
// "CHECK (<expression>)".
QString check(const QString& expression);
// The canonical stored instant and nothing else: "YYYY-MM-DDTHH:MM:SS.mmmZ", or six fraction
// digits when the microseconds are not zero, a real calendar moment of the years 0000..9999,
// plain ASCII. Texts from restores and sync pass through here before any reader parses them.
QString instantRule(const QString& column);
QString nullableInstantRule(const QString& column);  // NULL or instantRule
// "CHECK (<instantRule of each column, joined with AND>)" and the CHECK of nullableInstantRule.
QString checkInstants(const QStringList& columns);
QString checkNullableInstant(const QString& column);
// The instant text of `expression` with its fraction widened to six digits, so that text order is
// time order (".123Z" would sort after ".123456Z"). Only for texts that passed instantRule; NULL
// stays NULL.
QString instantOrderKey(const QString& expression);
// The order key of a bound later than every stored instant, for open ends of periods.
QString instantOrderKeyAfterAll();
// The column holds `minimum` to `maximum` UTF-16 code units, the unit the records count in.
// length() counts code points, so a character outside the Basic Multilingual Plane (two units)
// would count once; the GLOB refuses a text with more such characters than the room that
// length() leaves under the maximum.
QString utf16LengthRule(const QString& column, int minimum, int maximum);
QString fingerprintRule(const QString& column);  // 64 lower-case characters
QString currencyRule(const QString& column);     // three upper-case letters

}  // namespace schema_steps
}  // namespace corvel::data
