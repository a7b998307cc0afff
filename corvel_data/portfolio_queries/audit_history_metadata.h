#pragma once

#include "corvel_data/persistence/corrupt_portfolio_metadata.h"

#include <QList>
#include <QString>

#include <expected>
#include <utility>

namespace corvel::base {
class JsonValue;
}

namespace corvel::data {

// The texts of one stored audit event that its metadata policy looks at.
struct AuditHistoryEventFacts {
    QString actionKind;
    QString actorKind;
    QString correlationId;
    QString entityType;
    QString entityId;
};

using AuditHistoryMetadata = QList<std::pair<QString, QString>>;

// Holds one stored event's metadata against the policy of its family (the recurring
// reimbursement intent, recurring costs, rented-night overrides, lifecycle changes, then all
// others, first match deciding) and gives the minimized metadata, entries in the family's order.
// A refusal is the corrupt-metadata error "audit_metadata_shape" (not a JSON object),
// "audit_metadata_value" (a generic value that is not text) or "audit_metadata_policy". Pure.
std::expected<AuditHistoryMetadata, CorruptPortfolioMetadata> auditHistoryMetadata(
    const AuditHistoryEventFacts& event, const base::JsonValue& metadata);

}  // namespace corvel::data
