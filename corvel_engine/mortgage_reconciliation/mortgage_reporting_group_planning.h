#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_contribution.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_result.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_yearly_planning.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/mortgage/mortgage_records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <expected>

namespace corvel::engine {

// Turns the reporting groups of a period into planning pieces: the confirmed and paid costs, the
// statement estimates, a carrier of each group's issues and a placeholder for a group without
// any usable source. A tax or insurance cost paid from escrow counts only where no pooled escrow
// estimate already stands for its days, or once its confirmation has replaced that escrow.
class MortgageReportingGroupPlanning {
public:
    // The new pieces, group by group, to append after `output` (the planning so far), or the
    // error code "mortgage_reporting_invalid_period" for a coverage that ends before it starts.
    // Never throws.
    static std::expected<QList<MortgagePlanningPiece>, QString> apply(
        const MortgageReportingResult& reporting, const QList<domain::MortgageRecord>& records,
        const QList<domain::MortgageConfirmationRecord>& eligibleConfirmations,
        const QList<MortgagePlanningPiece>& pooledEstimates,
        const QSet<domain::DomainId>& usedConfirmationIds,
        const MortgagePlanningRentalUseBases& rentalUseBases,
        const QList<MortgagePlanningPiece>& output);
};

}  // namespace corvel::engine
