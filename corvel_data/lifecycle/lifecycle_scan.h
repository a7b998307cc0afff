#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
namespace sqlite {
class Connection;
}

namespace lifecycle_scan {

// What the lifecycle repository reads of one record, all as text.
struct EntityState {
    QString id;
    QString displayName;
    QString stableKey;
    QString origin;
    std::optional<QString> archivedAt;
    QString revision;
    QString conflictKind;

    base::JsonObject canonical() const;
};

// A refusal decided inside the transaction; it ends the operation with this failure.
struct RuleViolation {
    domain::LifecycleFailure failure;
};

// The steps below throw RuleViolation for a refusal and PersistenceException for database and
// stored-value errors.
std::optional<EntityState> readState(sqlite::Connection& connection,
                                     domain::LifecycleEntityKind kind,
                                     const domain::DomainId& portfolioId, const QString& id);

// The preview of the operation as the database stands now, without its audit row;
// "lifecycle_entity_not_found" when the record is not in the portfolio.
domain::LifecycleImpactPreview buildPreview(sqlite::Connection& connection,
                                            const domain::DomainId& portfolioId,
                                            domain::LifecycleEntityKind kind,
                                            const domain::DomainId& entityId,
                                            domain::LifecycleOperationKind operation,
                                            const std::optional<domain::DomainId>& replacementId);

// One "user" audit row of entity type "lifecycle_<kind>" with the metadata as compact JSON.
void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const domain::DomainId& portfolioId, const domain::Instant& at,
                 const char* actionKind, domain::LifecycleEntityKind kind,
                 const domain::DomainId& entityId, const domain::DomainId& correlationId,
                 const base::JsonObject& metadata);

// The lower-case hex SHA-256 of the compact JSON of the value.
QString hashOf(const base::JsonValue& value);

}  // namespace lifecycle_scan
}  // namespace corvel::data
