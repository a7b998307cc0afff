#pragma once

// The steps every operation of SqlDocumentRepository shares: the guard that turns any outcome
// into a DocumentPersistenceResult, the repository's own refusals, the common text checks and
// patterns, and the single-row queries. Not for other callers.

#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/contracts/persistence/document_persistence_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace corvel::data::document_frame {

using domain::DocumentPersistenceFailure;
using domain::DocumentPersistenceFailureKind;

// A refusal by the repository's own rules. Thrown by a body, turned into a rejection by the
// guard (never retryable, no cause); it never reaches a caller.
class DocumentRuleViolation : public std::exception {
public:
    DocumentRuleViolation(DocumentPersistenceFailureKind kind, const char* code)
        : kind_(kind), code_(code) {}

    DocumentPersistenceFailureKind kind() const { return kind_; }
    const char* code() const { return code_; }
    const char* what() const noexcept override { return code_; }

private:
    DocumentPersistenceFailureKind kind_;
    const char* code_;
};

[[noreturn]] inline void refuse(DocumentPersistenceFailureKind kind, const char* code) {
    throw DocumentRuleViolation(kind, code);
}

// Whatever a body threw, as the caller's failure. A rule violation keeps its kind and code. Any
// other error is classified (cause and retryable flag); its code is "document_duplicate_post" or
// "document_explicit_confirmation_required" when an SQLite message names one of them (kinds
// duplicate and invalidTransition), else "document_persistence_failed" (kind persistence: every
// other trigger abort included). Never throws.
DocumentPersistenceFailure documentFailureFor(std::exception_ptr raised) noexcept;

// Runs the body and answers its value, or the rejection of whatever it threw.
template <typename T, typename Body>
domain::DocumentPersistenceResult<T> guarded(Body&& body) noexcept {
    try {
        return domain::DocumentPersistenceSuccess<T>(body());
    } catch (...) {
        return domain::DocumentPersistenceRejected<T>(documentFailureFor(std::current_exception()));
    }
}

// The body as one RepositoryWrite (a savepoint inside the caller's transaction, else a
// transaction of its own), kept only when it returns: anything thrown rolls back every
// statement it ran. Throws; run it inside guarded.
template <typename Body>
auto inWrite(sqlite::Connection& connection, Body&& body) {
    RepositoryWrite write = persistence_raise::need(RepositoryWrite::begin(connection));
    auto value = body();
    persistence_raise::need(write.commit());
    return value;
}

// Accepts a value that is not blank once trimmed and whose untrimmed length (UTF-16 code
// units) is at most `maximum`; otherwise refuses with invalidInput `code`.
void requireText(const QString& value, qsizetype maximum, const char* code);

// Whole-value patterns: "^[a-z][a-z0-9_]{0,79}$", 64 lower-case hex characters, and a relative
// file token (3..240 letters, digits, ".", "_", "/", "-", starting with a letter or digit, no
// "..", ":" or backslash).
bool isSafeCode(const QString& value);
bool isSha256Hex(const QString& value);
bool isRelativeToken(const QString& value);

// The canonical UTC text of every instant the repository writes.
QString stamp(const domain::Instant& instant);

// Every row of a query, in its order.
template <typename... Args>
QList<ResultRow> allRows(sqlite::Connection& connection, QByteArrayView sql,
                         const Args&... values) {
    sqlite::Statement statement = persistence_raise::need(connection.query(sql, values...));
    QList<ResultRow> rows;
    persistence_raise::need(statement.forEach(
        [&](const sqlite::Statement& row) { rows.append(currentResultRow(row)); }));
    return rows;
}

// No row: none; one row: that row; more: the stored data breaks a uniqueness the schema
// promises, raised as corrupt metadata "document_query_cardinality".
template <typename... Args>
std::optional<ResultRow> oneRow(sqlite::Connection& connection, QByteArrayView sql,
                                const Args&... values) {
    QList<ResultRow> rows = allRows(connection, sql, values...);
    if (rows.size() > 1) {
        persistence_raise::raiseCorrupt("document_query_cardinality");
    }
    return rows.isEmpty() ? std::nullopt : std::optional<ResultRow>(std::move(rows.front()));
}

// A statement that changes rows, and how many it changed.
template <typename... Args>
std::int64_t changeRows(sqlite::Connection& connection, QByteArrayView sql, const Args&... values) {
    persistence_raise::need(connection.run(sql, values...));
    return connection.changes();
}

// The attachment_metadata row of the portfolio with that id.
std::optional<ResultRow> attachmentRow(sqlite::Connection& connection,
                                       const domain::DomainId& portfolioId,
                                       const domain::DomainId& attachmentId);
// The attachment_revisions row of the portfolio with that id.
std::optional<ResultRow> revisionRow(sqlite::Connection& connection,
                                     const domain::DomainId& portfolioId,
                                     const domain::DomainId& revisionId);

}  // namespace corvel::data::document_frame
