#pragma once

#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/core_metrics/core_financial_metric_calculation.h"
#include "corvel_engine/core_metrics/core_metric_failure.h"
#include "corvel_engine/core_metrics/core_metrics_request.h"

#include <QList>

#include <memory>

namespace corvel::engine {

// One core metric over one contribution list for many periods (the months of a
// series). What does not depend on the period is worked out once and shared by
// every period: the input order, the repeats, the scope of each record, and the
// decision and trace a record gets inside and outside a period.
class CoreMetricsBatch {
public:
    // How often the list is calculated: `once` prepares only what one request
    // reads, `manyPeriods` also each record's decisions and traces up front.
    enum class Reuse { once, manyPeriods };

    // Later requests share the metric, basis, scope, category, currency and
    // calculation version of `shape`; its period only bounds what is prepared.
    CoreMetricsBatch(const QList<CoreFinancialContribution>& contributions,
                     const CoreMetricsRequest& shape, Reuse reuse = Reuse::manyPeriods);
    ~CoreMetricsBatch();
    CoreMetricsBatch(const CoreMetricsBatch&) = delete;
    CoreMetricsBatch& operator=(const CoreMetricsBatch&) = delete;

    // The same result as CoreMetricsEngine::calculate over the list; a request
    // of another shape is calculated on its own. Safe to call from several
    // threads at once.
    CoreMetricResult<CoreFinancialMetricCalculation> calculate(
        const CoreMetricsRequest& request) const;

    // The contributions in the engine's input order.
    QList<CoreFinancialContribution> sorted() const;
    static QList<CoreFinancialContribution> inInputOrder(
        const QList<CoreFinancialContribution>& contributions);

private:
    struct Prepared;

    QList<CoreFinancialContribution> contributions_;
    std::unique_ptr<Prepared> d_;
};

}  // namespace corvel::engine
