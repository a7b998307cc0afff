#pragma once

// Steps shared by the two start-up repairs of ImportStartupRepairs; not for other callers.

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_domain/audit/audit_kinds.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QString>

#include <exception>
#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
namespace sqlite {
class Connection;
}

namespace import_startup_repair {

// The failure that ends a repair when a candidate's work raised it: a failure of the database
// itself (busy, locked, full, corrupt, I/O, out of memory, cancelled). Anything else that a
// candidate raised (a guard trigger's abort, a constraint, a stored value that does not
// decode) costs only that candidate: none.
std::optional<domain::PersistenceFailure> endingFailure(std::exception_ptr raised) noexcept;
// The same test for a failure the income repository classified.
bool isEndingCode(const QString& code);

// The calendar date of the instant in the machine's local time, as "YYYY-MM-DD".
QString localDateText(const domain::Instant& instant);

// Appends an audit event of actor "application" with the metadata {"operation": operation,
// "record_count": recordCount}: the event id, then its correlation id, from the generator.
// Raises.
void appendRepairAudit(sqlite::Connection& connection, domain::DomainIdGenerator& idGenerator,
                       const domain::DomainId& portfolioId, const domain::Instant& occurredAt,
                       domain::AuditActionKind actionKind, const QString& entityType,
                       const domain::DomainId& entityId, const QString& operation,
                       const QString& recordCount);

}  // namespace import_startup_repair
}  // namespace corvel::data
