#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <span>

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

// Column helpers for typed table declarations.
ColumnDescriptor notNull(const char* name, const char* type, QString constraint = {});
ColumnDescriptor nullable(const char* name, const char* type, QString constraint = {});
// INTEGER NOT NULL with the column check CHECK ("<column>" IN (0, 1)).
ColumnDescriptor boolean(const char* name);

// "REFERENCES <table> (id) ON DELETE RESTRICT", the reference form of declared tables.
QString references(const char* table);
QString references(const QString& table);

// "CHECK (<expression>)".
QString check(const QString& expression);

// The identifier rule of the record tables: 36 characters, lower case, version 7, variant
// 8, 9, a or b.
QString idRule(const QString& column);
// CHECK of idRule: the identifier check without the dash positions.
QString shortIdCheck(const char* column);
// The identifier check of the core workspace tables, with the dash positions.
QString domainIdCheck(const char* column);

// The canonical stored instant and nothing else: "YYYY-MM-DDTHH:MM:SS.mmmZ", or six fraction
// digits when the microseconds are not zero, a real calendar moment of the years 0000..9999,
// plain ASCII. Texts from restores and sync pass through here before any reader parses them.
QString instantRule(const QString& column);
QString nullableInstantRule(const QString& column);  // NULL or instantRule
// "CHECK (<instantRule of each column, joined with AND>)" and the CHECK of nullableInstantRule.
QString instantCheck(const char* column);
QString instantCheck(const QStringList& columns);
QString nullableInstantCheck(const char* column);
QString nullableInstantCheck(const QString& column);
// "<column> TEXT NOT NULL <instantCheck>" and "<column> TEXT NULL <nullableInstantCheck>", the
// column definitions of tables written out as text.
QString instantColumn(const char* column);
QString nullableInstantColumn(const char* column);
// The instant text of `expression` with its fraction widened to six digits, so that text order is
// time order (".123Z" would sort after ".123456Z"). Only for texts that passed instantRule; NULL
// stays NULL.
QString instantOrderKey(const QString& expression);
// The order key of a bound later than every stored instant, for open ends of periods.
QString instantOrderKeyAfterAll();
// CHECK (length(<column>) = 10 AND date(<column>, '+0 days') = <column>).
QString dateCheck(const char* column);

// The column holds `minimum` to `maximum` UTF-16 code units, the unit the records count in.
// length() counts code points, so a character outside the Basic Multilingual Plane (two units)
// would count once; the GLOB refuses a text with more such characters than the room that
// length() leaves under the maximum.
QString utf16LengthRule(const QString& column, int minimum, int maximum);
// CHECK of utf16LengthRule, and the form that also lets NULL pass.
QString utf16LengthCheck(const char* column, int minimum, int maximum);
QString nullableUtf16LengthCheck(const char* column, int minimum, int maximum);
QString fingerprintRule(const QString& column);  // 64 lower-case characters
QString currencyRule(const QString& column);     // three upper-case letters
// CHECK (<column> IS NULL OR (<fingerprintRule>)) and CHECK (<currencyRule>).
QString nullableFingerprintCheck(const char* column);
QString currencyCheck(const char* column);

// Plain length() checks, for texts whose bound counts code points: "CHECK (length(<column>) = n)",
// "... BETWEEN minimum AND maximum)", and the forms that let NULL pass ("<column> IS NULL OR ...",
// with "<= maximum" for the last).
QString lengthCheck(const char* column, int length);
QString lengthCheck(const char* column, int minimum, int maximum);
QString nullableLengthCheck(const char* column, int length);
QString nullableLengthCheck(const char* column, int minimum, int maximum);
QString nullableMaximumLengthCheck(const char* column, int maximum);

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
// An index written out in full.
SchemaStatement index(const char* name, const char* table, const char* sql);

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
