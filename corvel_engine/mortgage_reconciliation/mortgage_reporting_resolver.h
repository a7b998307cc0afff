#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_annual_confirmation.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_cost_portion.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_estimate.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_expectation.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_no_cost_period.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_payment.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_result.h"

#include "corvel_domain/core/domain_id.h"

#include <QHash>
#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Decides which mortgage cost facts count in one reporting period, per reporting key: a
// current, attributable yearly confirmation replaces the payments dated in its span, other
// payments count as they are, and every inconsistency becomes an issue of its group.
class MortgageReportingResolver {
public:
    // Never throws for its records: a failure is returned as its code
    // ("mortgage_reporting_invalid_currency"), which well-formed keys never produce.
    std::expected<MortgageReportingResult, QString> resolve(
        const QList<MortgageReportingAnnualConfirmation>& annualConfirmations,
        const QList<MortgageReportingEstimate>& estimates,
        const QList<MortgageReportingExpectation>& expectations,
        const QList<MortgageReportingNoCostPeriod>& noCostPeriods,
        const QList<MortgageReportingPayment>& payments, const MortgageReportingPeriod& period,
        const QHash<domain::DomainId, QList<MortgageReportingCostPortion>>& costSchedules = {})
        const;
};

}  // namespace corvel::engine
