#pragma once

// Steps shared by the operations of SqlImportRepository; not for other callers.

#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/contracts/persistence/import_persistence_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/imports/import_records.h"

#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace corvel::data::import_support {

using domain::ImportPersistenceFailure;
using domain::ImportPersistenceFailureKind;
using persistence_raise::need;

// A refusal by the repository's own rules: thrown by the step that finds it (rolling back the
// write it is in) and turned into the rejection at the operation's boundary.
class ImportRuleViolation final : public std::exception {
public:
    ImportRuleViolation(ImportPersistenceFailureKind kind, const char* code)
        : kind_(kind), code_(code) {}

    ImportPersistenceFailureKind kind() const { return kind_; }
    const char* code() const { return code_; }
    const char* what() const noexcept override { return code_; }

private:
    ImportPersistenceFailureKind kind_;
    const char* code_;
};

[[noreturn]] void violate(ImportPersistenceFailureKind kind, const char* code);

// A rule violation as its kind and code, never retryable; anything else as kind persistence,
// "import_persistence_failed", with the classified failure as cause and its retryable flag.
// Never throws.
ImportPersistenceFailure mapImportError(std::exception_ptr raised) noexcept;

// A read: the body's value, or its outcome as a rejection.
template <typename T, typename Body>
domain::ImportPersistenceResult<T> guard(Body&& body) noexcept {
    try {
        return domain::ImportPersistenceSuccess<T>(body());
    } catch (...) {
        return domain::ImportPersistenceRejected<T>(mapImportError(std::current_exception()));
    }
}

// A write as one RepositoryWrite: anything thrown by the body rolls back what it wrote.
template <typename T, typename Body>
domain::ImportPersistenceResult<T> guardWrite(sqlite::Connection& connection,
                                              Body&& body) noexcept {
    try {
        RepositoryWrite write = need(RepositoryWrite::begin(connection));
        T value = body();
        need(write.commit());
        return domain::ImportPersistenceSuccess<T>(std::move(value));
    } catch (...) {
        return domain::ImportPersistenceRejected<T>(mapImportError(std::current_exception()));
    }
}

// Passes when the value is not blank once trimmed and at most `maximum` UTF-16 units long
// untrimmed; otherwise violates invalidInput with `code`.
void requireText(const QString& value, qsizetype maximum, const char* code);

// Whole-text patterns of the writes: a lower-case SHA-256 in hex, a "YYYY-MM-DD" shape and a
// safe token.
const QRegularExpression& sha256Pattern();
const QRegularExpression& localDatePattern();
const QRegularExpression& safeTextPattern();

// The canonical instant text every instant column of one write gets.
QString stamp(const domain::Instant& instant);

// Every row of a select.
template <class... Args>
QList<ResultRow> allRows(sqlite::Connection& connection, QByteArrayView sql,
                         const Args&... values) {
    sqlite::Statement statement = need(connection.query(sql, values...));
    QList<ResultRow> rows;
    need(statement.forEach(
        [&rows](const sqlite::Statement& row) { rows.append(currentResultRow(row)); }));
    return rows;
}

// At most one row; a second one is corrupt metadata "import_query_cardinality".
[[noreturn]] void raiseCardinality();
template <class... Args>
std::optional<ResultRow> oneRow(sqlite::Connection& connection, QByteArrayView sql,
                                const Args&... values) {
    sqlite::Statement statement = need(connection.query(sql, values...));
    std::optional<ResultRow> found;
    bool second = false;
    need(statement.forEach([&](const sqlite::Statement& row) {
        if (found) {
            second = true;
            return false;
        }
        found = currentResultRow(row);
        return true;
    }));
    if (second) {
        raiseCardinality();
    }
    return found;
}

// Records of one result row of "SELECT *" over their table. A value that does not decode
// raises an internal persistence error; nothing is repaired.
domain::ImportBatchRecord batchRecord(const ResultRow& row);
domain::ImportRowRecord rowRecord(const ResultRow& row);
domain::ImportRecordLinkRecord linkRecord(const ResultRow& row);
domain::ImportListingMappingRecord mappingRecord(const ResultRow& row);

// The batch of the portfolio, or nullopt.
std::optional<domain::ImportBatchRecord> batchById(sqlite::Connection& connection,
                                                   const domain::DomainId& portfolioId,
                                                   const domain::DomainId& batchId);
// The batch's rows by row index then id, and its links by row id, kind and record id; no
// portfolio check.
QList<domain::ImportRowRecord> rowsOf(sqlite::Connection& connection,
                                      const domain::DomainId& batchId);
QList<domain::ImportRecordLinkRecord> linksOf(sqlite::Connection& connection,
                                              const domain::DomainId& batchId);

// The raw mapping rows: the active one of a profile and listing key, and one by id.
std::optional<ResultRow> activeMappingRow(sqlite::Connection& connection,
                                          const domain::DomainId& portfolioId,
                                          const QString& sourceProfileId,
                                          const QString& sourceListingKey);
std::optional<ResultRow> mappingRow(sqlite::Connection& connection,
                                    const domain::DomainId& portfolioId,
                                    const domain::DomainId& mappingId);

}  // namespace corvel::data::import_support
