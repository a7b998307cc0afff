#include "corvel_domain/income/income_group_detail_record.h"

#include "corvel_domain/audit/audit_kinds.h"

#include <algorithm>
#include <utility>

namespace corvel::domain {

IncomeSanitizedAuditEvent IncomeSanitizedAuditEvent::fromAuditEvent(const AuditEvent& event) {
    const std::optional<QString> operation = event.metadata().value(QStringLiteral("operation"));
    return IncomeSanitizedAuditEvent{
        .id = event.id(),
        .actionKind = auditActionKindName(event.actionKind()),
        .operation = operation.value_or(QStringLiteral("record_change")),
        .entityType = event.entityType(),
        .entityId = event.entityId(),
        .correlationId = event.correlationId(),
        .occurredAt = event.occurredAt(),
    };
}

IncomeGroupDetailRecord::IncomeGroupDetailRecord(
    DomainId groupId, DomainId portfolioId, std::optional<DomainId> propertyId,
    std::int64_t revision, bool archived, std::optional<StayRecord> stay,
    QList<StayNightlyValueRecord> nightlyValues, QList<IncomeTransactionRecord> transactions,
    QList<IncomeAdjustmentBundleRecord> adjustments, QList<IncomeLinkedImpact> linkedImpacts,
    QList<IncomeSanitizedAuditEvent> auditEvents)
    : groupId_(std::move(groupId)),
      portfolioId_(std::move(portfolioId)),
      propertyId_(std::move(propertyId)),
      revision_(revision),
      archived_(archived),
      stay_(std::move(stay)),
      nightlyValues_(std::move(nightlyValues)),
      transactions_(std::move(transactions)),
      adjustments_(std::move(adjustments)),
      linkedImpacts_(std::move(linkedImpacts)),
      auditEvents_(std::move(auditEvents)) {}

IncomeGroupDetailRecord IncomeGroupDetailRecord::create(
    DomainId groupId, DomainId portfolioId, std::optional<StayRecord> stay,
    QList<StayNightlyValueRecord> nightlyValues, QList<IncomeTransactionRecord> transactions,
    QList<IncomeAdjustmentBundleRecord> adjustments, QList<IncomeLinkedImpact> linkedImpacts,
    QList<IncomeSanitizedAuditEvent> auditEvents) {
    std::optional<DomainId> propertyId;
    if (stay) {
        propertyId = stay->propertyId;
    } else if (!transactions.isEmpty()) {
        propertyId = transactions.front().propertyId;
    }
    std::int64_t revision = stay ? stay->authorityRevision : 0;
    bool archived = !stay || stay->archivedAt.has_value();
    for (const IncomeTransactionRecord& transaction : transactions) {
        revision = std::max(revision, transaction.revision);
        archived = archived && transaction.archivedAt.has_value();
    }
    if (!stay && transactions.isEmpty()) {
        revision = 0;
    }
    return IncomeGroupDetailRecord(std::move(groupId), std::move(portfolioId),
                                   std::move(propertyId), revision, archived, std::move(stay),
                                   std::move(nightlyValues), std::move(transactions),
                                   std::move(adjustments), std::move(linkedImpacts),
                                   std::move(auditEvents));
}

}  // namespace corvel::domain
