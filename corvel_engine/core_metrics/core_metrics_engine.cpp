#include "corvel_engine/core_metrics/core_metrics_engine.h"

#include "corvel_engine/core_metrics/core_metrics_batch.h"

namespace corvel::engine {

QList<CoreFinancialContribution> CoreMetricsEngine::inInputOrder(
    QList<CoreFinancialContribution> contributions) {
    return CoreMetricsBatch::inInputOrder(contributions);
}

CoreMetricResult<CoreFinancialMetricCalculation> CoreMetricsEngine::calculate(
    const QList<CoreFinancialContribution>& contributions, const CoreMetricsRequest& request) {
    return CoreMetricsBatch(contributions, request, CoreMetricsBatch::Reuse::once)
        .calculate(request);
}

}  // namespace corvel::engine
