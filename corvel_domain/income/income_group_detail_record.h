#pragma once

#include "corvel_domain/audit/audit_event.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_bundles.h"
#include "corvel_domain/income/income_transaction_record.h"
#include "corvel_domain/income/stay_record.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Records linked to an income group under one relation, such as "adjustment" or
// "document_link".
struct IncomeLinkedImpact {
    QString relation;
    QList<QString> ids;

    friend bool operator==(const IncomeLinkedImpact&, const IncomeLinkedImpact&) = default;
};

// An audit event of a group without its metadata, so it can be shown safely.
struct IncomeSanitizedAuditEvent {
    const DomainId id;
    const QString actionKind;
    const QString operation;
    const QString entityType;
    const DomainId entityId;
    const DomainId correlationId;
    const Instant occurredAt;

    // The operation is the metadata's "operation", else "record_change".
    static IncomeSanitizedAuditEvent fromAuditEvent(const AuditEvent& event);

    friend bool operator==(const IncomeSanitizedAuditEvent&,
                           const IncomeSanitizedAuditEvent&) = default;
};

// The income transactions of one manual entry group with its stay, as an editor sees them.
class IncomeGroupDetailRecord {
public:
    // Derives the listing, the revision and the archived flag from the parts.
    static IncomeGroupDetailRecord create(DomainId groupId, DomainId portfolioId,
                                          std::optional<StayRecord> stay,
                                          QList<StayNightlyValueRecord> nightlyValues,
                                          QList<IncomeTransactionRecord> transactions,
                                          QList<IncomeAdjustmentBundleRecord> adjustments,
                                          QList<IncomeLinkedImpact> linkedImpacts,
                                          QList<IncomeSanitizedAuditEvent> auditEvents);

    const DomainId& groupId() const { return groupId_; }
    const DomainId& portfolioId() const { return portfolioId_; }
    // The stay's listing, else the first transaction's.
    const std::optional<DomainId>& propertyId() const { return propertyId_; }
    // The largest revision of the transactions and the stay; 0 for an empty group.
    std::int64_t revision() const { return revision_; }
    // Every part archived; also true for a group with no parts.
    bool archived() const { return archived_; }
    const std::optional<StayRecord>& stay() const { return stay_; }
    const QList<StayNightlyValueRecord>& nightlyValues() const { return nightlyValues_; }
    const QList<IncomeTransactionRecord>& transactions() const { return transactions_; }
    const QList<IncomeAdjustmentBundleRecord>& adjustments() const { return adjustments_; }
    const QList<IncomeLinkedImpact>& linkedImpacts() const { return linkedImpacts_; }
    const QList<IncomeSanitizedAuditEvent>& auditEvents() const { return auditEvents_; }

    friend bool operator==(const IncomeGroupDetailRecord&,
                           const IncomeGroupDetailRecord&) = default;

private:
    IncomeGroupDetailRecord(DomainId groupId, DomainId portfolioId,
                            std::optional<DomainId> propertyId, std::int64_t revision,
                            bool archived, std::optional<StayRecord> stay,
                            QList<StayNightlyValueRecord> nightlyValues,
                            QList<IncomeTransactionRecord> transactions,
                            QList<IncomeAdjustmentBundleRecord> adjustments,
                            QList<IncomeLinkedImpact> linkedImpacts,
                            QList<IncomeSanitizedAuditEvent> auditEvents);

    DomainId groupId_;
    DomainId portfolioId_;
    std::optional<DomainId> propertyId_;
    std::int64_t revision_;
    bool archived_;
    std::optional<StayRecord> stay_;
    QList<StayNightlyValueRecord> nightlyValues_;
    QList<IncomeTransactionRecord> transactions_;
    QList<IncomeAdjustmentBundleRecord> adjustments_;
    QList<IncomeLinkedImpact> linkedImpacts_;
    QList<IncomeSanitizedAuditEvent> auditEvents_;
};

// The group after a committed edit or lifecycle operation.
struct IncomeGroupCommitRecord {
    const IncomeGroupDetailRecord group;

    friend bool operator==(const IncomeGroupCommitRecord&,
                           const IncomeGroupCommitRecord&) = default;
};

}  // namespace corvel::domain
