#pragma once

#include "corvel_domain/audit/audit_event.h"
#include "corvel_domain/contracts/persistence/persistence_result.h"
#include "corvel_domain/core/domain_id.h"

#include <QList>

#include <expected>
#include <variant>

namespace corvel::data {
namespace sqlite {
class Connection;
class SqliteError;
}  // namespace sqlite

// Writes one audit_events row as it stands, inside whatever transaction is open; the
// repositories that log their own writes use it with events they made themselves.
std::expected<void, sqlite::SqliteError> insertAuditEventRow(sqlite::Connection& connection,
                                                             const domain::AuditEvent& event);

// Appends to and reads the append-only audit_events table, for the typed actor and action
// kinds. Holds only the connection; never throws; opens no transaction of its own.
class SqlAuditEventRepository {
public:
    explicit SqlAuditEventRepository(sqlite::Connection& connection) : connection_(&connection) {}

    // "audit_event_invalid" without touching the database when the entity type is not a
    // lower-case snake-case word of at most 40 characters.
    domain::PersistenceResult<std::monostate> append(const domain::AuditEvent& event) const;
    // The events of every portfolio sharing the correlation id, by occurred_at then id. One row
    // that does not decode (an action outside the typed set, bad metadata) fails the read.
    domain::PersistenceResult<QList<domain::AuditEvent>> forCorrelation(
        const domain::DomainId& correlationId) const;

private:
    sqlite::Connection* connection_;
};

}  // namespace corvel::data
