#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_legacy_expense_candidate.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_planning_result.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_result.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_yearly_planning.h"

#include "corvel_domain/mortgage/mortgage_records.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Plans the mortgage costs of one reporting period month by month: the escrow, interest and
// principal of monthly statements, the confirmed yearly costs in place of the escrow that paid
// them, the costs of the reporting groups, and a flag on every counted piece that an expense
// entered the ordinary way also describes.
class MortgagePlanningResolver {
public:
    // The planning of the reporting result's period, or the error code
    // "mortgage_property_projection_required" for a record taking part without a single
    // property, or "mortgage_reporting_invalid_period" for a coverage that ends before it
    // starts. Never throws: one bad stored record fails the call, not the caller's task.
    std::expected<MortgagePlanningResult, QString> resolve(
        const QList<domain::MortgageConfirmationRecord>& confirmations,
        const QList<MortgageLegacyExpenseCandidate>& legacyCandidates,
        const QList<domain::MortgageObligationRecord>& obligations,
        const QList<domain::MortgageRecord>& records, const MortgageReportingResult& reporting,
        const MortgagePlanningRentalUseBases& rentalUseBases,
        const MortgageAnnualShareAllocations& annualShareAllocations) const;
};

}  // namespace corvel::engine
