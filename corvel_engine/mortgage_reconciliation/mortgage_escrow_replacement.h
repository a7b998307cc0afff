#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_contribution.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/mortgage/mortgage_records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <expected>

namespace corvel::engine {

// What the confirmed yearly tax and insurance costs did to the pooled escrow of a period.
struct MortgageEscrowReplacementOutcome {
    // The confirmations whose record, revision, obligation and amount can be relied on, in input
    // order.
    QList<domain::MortgageConfirmationRecord> eligibleConfirmations;
    // Records one of whose pooled escrow pieces was taken over by confirmed costs.
    QSet<domain::DomainId> replacedRecordIds;
    // Confirmations whose costs now count in place of pooled escrow.
    QSet<domain::DomainId> usedConfirmationIds;
    // Every pooled escrow piece again, in the order given, with its final inclusion,
    // confirmations and issues.
    QList<MortgagePlanningPiece> pooledEstimates;
};

// Lets the confirmed yearly property tax and property insurance of a loan's escrow take the place
// of the pooled escrow estimates of the days they cover, once the owner has reviewed that the
// confirmations cover the escrow completely.
class MortgageEscrowReplacement {
public:
    // The outcome, or the error code "mortgage_property_projection_required" for a confirmed
    // record without a single property, or "mortgage_reporting_invalid_period" for a coverage
    // that ends before it starts. Never throws. Only the pooled pieces a replacement takes over
    // stop counting; other pieces of the same record keep counting.
    static std::expected<MortgageEscrowReplacementOutcome, QString> apply(
        const MortgageReportingPeriod& period, const QList<domain::MortgageRecord>& records,
        const QList<domain::MortgageObligationRecord>& obligations,
        const QList<domain::MortgageConfirmationRecord>& confirmations,
        const QList<MortgagePlanningPiece>& pooledEstimates,
        const QSet<domain::DomainId>& ambiguousRecordIds);
};

}  // namespace corvel::engine
