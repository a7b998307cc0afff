#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_aggregate.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_planning_contribution.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_result.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The mortgage planning of one reporting period and the reporting it was derived from.
class MortgagePlanningResult {
public:
    MortgagePlanningResult(MortgageReportingPeriod period, QList<MortgagePlanningPiece> pieces,
                           MortgageReportingResult reporting)
        : period_(std::move(period)),
          pieces_(std::move(pieces)),
          reporting_(std::move(reporting)) {}

    const MortgageReportingPeriod& period() const { return period_; }
    // In the order the planning produced them.
    const QList<MortgagePlanningPiece>& pieces() const { return pieces_; }
    const MortgageReportingResult& reporting() const { return reporting_; }

    // The totals and status of one currency; pieces of other currencies are ignored. Never
    // throws: a sum past 64 bits is absent, and an overflow of the cost adds `amountOverflow`.
    MortgagePlanningAggregate total(const QString& currencyCode) const;

private:
    MortgageReportingPeriod period_;
    QList<MortgagePlanningPiece> pieces_;
    MortgageReportingResult reporting_;
};

}  // namespace corvel::engine
