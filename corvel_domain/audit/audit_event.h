#pragma once

#include "corvel_domain/audit/audit_kinds.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QString>

#include <utility>

namespace corvel::domain {

// One entry of the append-only audit log. The entity type is checked by the audit event
// repository when the event is appended ("audit_event_invalid"), not here.
class AuditEvent {
public:
    AuditEvent(DomainId id, DomainId portfolioId, Instant occurredAt, AuditActorKind actorKind,
               AuditActionKind actionKind, QString entityType, DomainId entityId,
               DomainId correlationId, SafeAuditMetadata metadata)
        : id_(std::move(id)),
          portfolioId_(std::move(portfolioId)),
          occurredAt_(occurredAt),
          actorKind_(actorKind),
          actionKind_(actionKind),
          entityType_(std::move(entityType)),
          entityId_(std::move(entityId)),
          correlationId_(std::move(correlationId)),
          metadata_(std::move(metadata)) {}

    const DomainId& id() const { return id_; }
    const DomainId& portfolioId() const { return portfolioId_; }
    const Instant& occurredAt() const { return occurredAt_; }
    AuditActorKind actorKind() const { return actorKind_; }
    AuditActionKind actionKind() const { return actionKind_; }
    // snake_case kind of record concerned, such as "property_group".
    const QString& entityType() const { return entityType_; }
    const DomainId& entityId() const { return entityId_; }
    // Ties the events of one operation together; the entity id for a single change.
    const DomainId& correlationId() const { return correlationId_; }
    const SafeAuditMetadata& metadata() const { return metadata_; }

    friend bool operator==(const AuditEvent&, const AuditEvent&) = default;

private:
    DomainId id_;
    DomainId portfolioId_;
    Instant occurredAt_;
    AuditActorKind actorKind_;
    AuditActionKind actionKind_;
    QString entityType_;
    DomainId entityId_;
    DomainId correlationId_;
    SafeAuditMetadata metadata_;
};

}  // namespace corvel::domain
