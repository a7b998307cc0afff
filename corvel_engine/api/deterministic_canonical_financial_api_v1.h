#pragma once

#include "corvel_engine/api/financial_api_failure.h"
#include "corvel_engine/api/financial_chart_series_query_batch.h"
#include "corvel_engine/api/financial_chart_series_result.h"
#include "corvel_engine/api/financial_metric_query_batch.h"
#include "corvel_engine/api/financial_result_set.h"

namespace corvel::engine {

// The stateless facade through which the record side asks the finance engine
// for figures in batches. Every query computes its items in batch order and
// answers all results or the first refusal, never a part.
class DeterministicCanonicalFinancialApiV1 {
public:
    // The one shared instance.
    static const DeterministicCanonicalFinancialApiV1& instance();

    // Refusals: {calculationRejected, "financial_api_query_metrics", core code,
    // core safe ids}; {resultSetRejected, same operation, contract code}.
    FinancialApiOutcome<FinancialResultSet> queryMetrics(
        const FinancialMetricQueryBatch& batch) const;
    // As above under "financial_api_query_operational_metrics".
    FinancialApiOutcome<FinancialResultSet> queryOperationalMetrics(
        const FinancialOperationalMetricQueryBatch& batch) const;
    // Refusals: {calculationRejected, "financial_api_query_chart_series"} for a
    // series, {calculationRejected, "financial_api_query_chart_distribution"}
    // for a distribution, each with the engine's code and safe ids.
    FinancialApiOutcome<FinancialChartSeriesBatchResult> queryChartSeries(
        const FinancialChartSeriesQueryBatch& batch) const;
};

}  // namespace corvel::engine
