#pragma once

#include "corvel_domain/core/domain_id.h"

#include <utility>

namespace corvel::domain {

// One row of the audit history query: which entity, under which correlation.
class AuditHistoryProjection {
public:
    AuditHistoryProjection(DomainId entityId, DomainId correlationId)
        : entityId_(std::move(entityId)), correlationId_(std::move(correlationId)) {}

    const DomainId& entityId() const { return entityId_; }
    const DomainId& correlationId() const { return correlationId_; }

    friend bool operator==(const AuditHistoryProjection&, const AuditHistoryProjection&) = default;

private:
    DomainId entityId_;
    DomainId correlationId_;
};

}  // namespace corvel::domain
