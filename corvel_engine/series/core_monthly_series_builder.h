#pragma once

#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/core_metrics/core_metric_failure.h"
#include "corvel_engine/series/core_monthly_series.h"

#include <QList>

namespace corvel::engine {

// Splits the template's period into calendar months and computes the core
// metric once per month over the same contributions.
class CoreMonthlySeriesBuilder {
public:
    CoreMonthlySeriesBuilder() = delete;

    // The first refused month request ({invalidResult,
    // "core_monthly_series_metric_request"} or the core request's refusal) or
    // calculation ends the build with that failure. Months are calculated on
    // up to `threads` threads; the series is the same for any count.
    static CoreMetricResult<CoreMonthlySeries> build(
        const QList<CoreFinancialContribution>& contributions,
        const CoreMonthlySeriesRequest& request, int threads = 1);
};

}  // namespace corvel::engine
