#pragma once

#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/operational/incomplete_allocation_record.h"
#include "corvel_engine/operational/nightly_accommodation_line.h"
#include "corvel_engine/operational/operational_metric_calculation.h"
#include "corvel_engine/operational/operational_metric_failure.h"
#include "corvel_engine/operational/operational_metrics_request.h"
#include "corvel_engine/operational/operational_stay_record.h"

#include <QList>

namespace corvel::engine {

// The optional input lists of an operational calculation.
struct OperationalMetricInputs {
    QList<OperationalStayRecord> stays = {};
    QList<NightlyAccommodationLine> nightlyAccommodationLines = {};
    QList<IncompleteAllocationRecord> incompleteAllocations = {};
};

// Computes one of the seventeen operational metrics (nights, stays, margins,
// money per night or stay, category, shared and rental-use costs, open
// allocation issues) from plain input lists. The input order never matters.
class OperationalMetricsEngine {
public:
    OperationalMetricsEngine() = delete;

    static OperationalMetricResult<OperationalMetricCalculation> calculate(
        const QList<CoreFinancialContribution>& financialContributions,
        const OperationalMetricsRequest& request, const OperationalMetricInputs& inputs = {});
};

}  // namespace corvel::engine
