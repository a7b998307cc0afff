#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_domain/diagnostics/integrity_diagnostic_report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// One query of the diagnosis: every row it returns (portfolio_id, property_id, entity_id,
// evidence_code) is one violation of its rule. `tables` only feeds the coverage count; an empty
// list stands for the foreign-key check, which reads every table in a foreign-key relation.
struct IntegrityQuery {
    QString ruleId;
    QString sql;
    QStringList tables;
};

// Runs the fixed catalog of integrity rules over an open workspace database, reading inside
// one transaction (or savepoint) that is always rolled back: it never writes.
class SqlIntegrityDiagnosticRepository {
public:
    explicit SqlIntegrityDiagnosticRepository(sqlite::Connection& connection)
        : SqlIntegrityDiagnosticRepository(connection, queries()) {}
    // Runs only `queries`: a rule whose query is not among them is reported as not evaluated.
    SqlIntegrityDiagnosticRepository(sqlite::Connection& connection, QList<IntegrityQuery> queries)
        : connection_(connection), queries_(std::move(queries)) {}

    // One result per catalog rule, sorted by rule id. A query that fails becomes one
    // "diagnostic_query_failed" violation of its rule; only a failure to read the migration
    // history, the coverage counts or to open the transaction fails the whole diagnosis.
    // The covered table count is the number of tables that the queries which ran did read.
    std::expected<domain::IntegrityDiagnosticReport, PersistenceError> diagnose() const;

    // The 21 rules in catalog order.
    static const QList<domain::IntegrityRuleDefinition>& ruleCatalog();
    // The 18 queries, INT-001 to INT-017 and then INT-020.
    static const QList<IntegrityQuery>& queries();

private:
    sqlite::Connection& connection_;
    QList<IntegrityQuery> queries_;
};

}  // namespace corvel::data
