#pragma once

// Steps shared by the operations of SqlConfigurationHistoryRepository; not for other callers.

#include "corvel_data/configuration_history/configuration_rule_violation.h"
#include "corvel_data/configuration_history/stored_row.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/configuration_history_models/configuration_mutation_context.h"
#include "corvel_domain/contracts/persistence/configuration_history_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data::configuration_history {

using domain::ConfigurationHistoryFailure;
using domain::ConfigurationHistoryFailureKind;
using persistence_raise::need;

// What an operation raised, as its rejection: a rule violation with its own kind and code
// (retryable only for conflict, no cause); any SQLite constraint refusal (primary code 19: a
// CHECK, NOT NULL, unique index, foreign key or trigger abort, whatever the trigger's own code)
// as conflict "configuration_constraint_conflict", retryable, with the classified failure as
// cause; anything else as persistence with the classified code, retryable flag and cause.
// Never throws.
ConfigurationHistoryFailure failureOf(std::exception_ptr raised) noexcept;

// The body's value as a success; whatever it throws becomes its rejection (failureOf).
template <class T, class Body>
domain::ConfigurationHistoryResult<T> guard(Body&& body) noexcept {
    try {
        return domain::ConfigurationHistorySuccess<T>(body());
    } catch (...) {
        return domain::ConfigurationHistoryRejected<T>(failureOf(std::current_exception()));
    }
}

// Refuses the request: see ConfigurationRuleViolation.
[[noreturn]] inline void reject(ConfigurationHistoryFailureKind kind, const char* code) {
    throw ConfigurationRuleViolation(kind, code);
}

// The body as one write of its own (a savepoint inside the caller's transaction, else an
// immediate transaction), kept only when it returns: anything it throws leaves nothing written.
template <class Body>
auto inWrite(sqlite::Connection& connection, Body&& body) {
    RepositoryWrite write = need(RepositoryWrite::begin(connection));
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        need(write.commit());
    } else {
        auto value = body();
        need(write.commit());
        return value;
    }
}

// Every row of the query, in its order.
template <class... Args>
QList<StoredRow> all(sqlite::Connection& connection, QByteArrayView sql, const Args&... values) {
    sqlite::Statement statement = need(connection.query(sql, values...));
    QList<StoredRow> rows;
    need(statement.forEach(
        [&](const sqlite::Statement& row) { rows.append(StoredRow(currentResultRow(row))); }));
    return rows;
}

// A query that may match at most one row: nothing for no row, the row for one; a second row is
// stored state the schema should have prevented and raises the corrupt-metadata error
// "configuration_cardinality" (db_metadata_invalid).
template <class... Args>
std::optional<StoredRow> one(sqlite::Connection& connection, QByteArrayView sql,
                             const Args&... values) {
    sqlite::Statement statement = need(connection.query(sql, values...));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    StoredRow row(currentResultRow(statement));
    if (need(statement.step()) == sqlite::StepResult::Row) {
        statement.reset();
        persistence_raise::raiseCorrupt("configuration_cardinality");
    }
    return row;
}

// A stored instant text (any ISO-8601 date and time with a zone) in UTC; text that does not
// parse raises (db_internal_failure).
domain::Instant instant(const QString& stored);
std::optional<domain::Instant> nullableInstant(const std::optional<QString>& stored);
// A stored id; text that is not a canonical id raises (db_internal_failure).
domain::DomainId storedId(const QString& stored);

// Stable keys of dashboards and widgets, widget type and size ids and calculation versions: a
// lower-case letter and 1 to 79 lower-case letters, digits, dots, underscores or hyphens.
bool isStableId(const QString& text);

// Appends the audit event of one configuration change: actor "user", the context's portfolio,
// instant and correlation id, and the metadata {"operation": <action kind>, "result":
// "succeeded"}.
void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const QString& actionKind, const domain::ConfigurationMutationContext& context,
                 const domain::DomainId& entityId, const QString& entityType);

}  // namespace corvel::data::configuration_history
