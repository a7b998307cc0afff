#pragma once

#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/core_metrics/core_financial_metric_calculation.h"
#include "corvel_engine/core_metrics/core_metric_failure.h"
#include "corvel_engine/core_metrics/core_metrics_request.h"

#include <QList>

namespace corvel::engine {

// Computes one of the fourteen core money metrics for one scope, period and
// basis: a decision per contribution, an exact sum, a quality with its notices,
// a trace per record and a fingerprint. The input order never matters.
class CoreMetricsEngine {
public:
    CoreMetricsEngine() = delete;

    // Every failure has operation "core_metrics_calculate": invalidContribution
    // (another portfolio), duplicateConflict (one id, two contents),
    // currencyMismatch (a counted amount in another currency), overflow (the sum
    // leaves 64 bits), invalidResult (the result factory refused).
    static CoreMetricResult<CoreFinancialMetricCalculation> calculate(
        const QList<CoreFinancialContribution>& contributions, const CoreMetricsRequest& request);

    // The contributions in the engine's input order (date key, record type,
    // original record id, allocation line id, contribution id, then content).
    // Calculating over a list already in this order skips the sort.
    static QList<CoreFinancialContribution> inInputOrder(
        QList<CoreFinancialContribution> contributions);
};

}  // namespace corvel::engine
