#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_contribution.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/mortgage/mortgage_records.h"
#include "corvel_domain/mortgage/mortgage_rental_use_basis.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::engine {

// Record id → amount key → ISO text of a month's first day → the month's rental-use part of a
// yearly cost, absent when the share service could not allocate it.
using MortgageAnnualShareAllocations =
    QHash<domain::DomainId, QHash<QString, QHash<QString, std::optional<std::int64_t>>>>;
// Record id → component key → the reviewed rental-use basis of that component.
using MortgagePlanningRentalUseBases =
    QHash<domain::DomainId, QHash<QString, domain::MortgageRentalUseBasis>>;

// Spreads the confirmed yearly tax and insurance costs of properties with yearly premium
// documents over their months, lets them take the place of the pooled escrow of the loans that
// paid them, plans the escrow left over, and keeps the earlier pieces from counting the same
// cost twice.
class MortgageYearlyPlanning {
public:
    // The new planning pieces, or the error code "mortgage_property_projection_required" for a
    // record without a single property, or "mortgage_reporting_invalid_period" for an
    // obligation coverage that ends before it starts. Never throws.
    static std::expected<QList<MortgagePlanningPiece>, QString> apply(
        const QList<domain::MortgageConfirmationRecord>& confirmations,
        const QSet<domain::DomainId>& ambiguousRecordIds,
        const MortgageAnnualShareAllocations& annualShareAllocations,
        const QList<domain::MortgageObligationRecord>& obligations,
        const MortgageReportingPeriod& period, const QList<MortgagePlanningPiece>& pieces,
        const QList<MortgagePlanningPiece>& pooledEstimates,
        const QList<domain::MortgageRecord>& records,
        const MortgagePlanningRentalUseBases& rentalUseBases);
};

}  // namespace corvel::engine
