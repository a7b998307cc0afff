#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_vocabulary.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// One contribution to a reporting group's amount: a payment, a confirmation, a reviewed no-cost
// span or one portion of a confirmation's cost schedule.
struct MortgageReportingPiece {
    MortgageReportingPieceKind kind;
    domain::DomainId sourceId;
    std::int64_t sourceRevision;
    std::optional<std::int64_t> amountMinor;
    std::optional<std::int64_t> allocatedMinor;
    std::optional<QString> allocationVersion;
    // Set for payment pieces.
    std::optional<domain::LocalDate> paymentDate = std::nullopt;
    // Set for confirmation, no-cost and schedule pieces, as is the confirmation record.
    std::optional<MortgageReportingPeriod> period = std::nullopt;
    std::optional<domain::DomainId> confirmationId = std::nullopt;
    bool isScheduledCost = false;
    // The source ids of the payments dated inside the piece's period, in payment order.
    QList<domain::DomainId> replacedPaymentIds = {};
};

}  // namespace corvel::engine
