#include "corvel_engine/api/deterministic_canonical_financial_api_v1.h"

#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/distribution/expense_category_distribution_engine.h"
#include "corvel_engine/operational/operational_metrics_engine.h"
#include "corvel_engine/series/core_monthly_series_builder.h"
#include "corvel_engine/series/monthly_trend_rules.h"

#include <algorithm>
#include <thread>

namespace corvel::engine {

namespace {

FinancialApiOutcome<FinancialResultSet> resultSet(const QString& batchId,
                                                  const QList<FinancialMetricResult>& results,
                                                  const char* operation) {
    FinanceContractResult<FinancialResultSet> set = FinancialResultSet::create(batchId, results);
    if (!set) {
        return financialApiRejected(FinancialApiFailureCode::resultSetRejected, operation,
                                    base::enumText(set.error().code()));
    }
    return std::move(*set);
}

}  // namespace

const DeterministicCanonicalFinancialApiV1& DeterministicCanonicalFinancialApiV1::instance() {
    static const DeterministicCanonicalFinancialApiV1 api;
    return api;
}

FinancialApiOutcome<FinancialResultSet> DeterministicCanonicalFinancialApiV1::queryMetrics(
    const FinancialMetricQueryBatch& batch) const {
    constexpr const char* operation = "financial_api_query_metrics";
    QList<FinancialMetricResult> results;
    for (const FinancialMetricQueryItem& item : batch.items()) {
        const CoreMetricResult<CoreFinancialMetricCalculation> calculation =
            CoreMetricsEngine::calculate(item.contributions, item.request);
        if (!calculation) {
            return financialApiRejected(FinancialApiFailureCode::calculationRejected, operation,
                                        base::enumText(calculation.error().code()),
                                        calculation.error().safeIds());
        }
        results.append(calculation->metricResult());
    }
    return resultSet(batch.batchId(), results, operation);
}

FinancialApiOutcome<FinancialResultSet>
DeterministicCanonicalFinancialApiV1::queryOperationalMetrics(
    const FinancialOperationalMetricQueryBatch& batch) const {
    constexpr const char* operation = "financial_api_query_operational_metrics";
    QList<FinancialMetricResult> results;
    for (const FinancialOperationalMetricQueryItem& item : batch.items()) {
        const OperationalMetricResult<OperationalMetricCalculation> calculation =
            OperationalMetricsEngine::calculate(
                item.financialContributions, item.request,
                {.stays = item.stays,
                 .nightlyAccommodationLines = item.nightlyAccommodationLines,
                 .incompleteAllocations = item.incompleteAllocations});
        if (!calculation) {
            return financialApiRejected(FinancialApiFailureCode::calculationRejected, operation,
                                        base::enumText(calculation.error().code()),
                                        calculation.error().safeIds());
        }
        results.append(calculation->metricResult());
    }
    return resultSet(batch.batchId(), results, operation);
}

FinancialApiOutcome<FinancialChartSeriesBatchResult>
DeterministicCanonicalFinancialApiV1::queryChartSeries(
    const FinancialChartSeriesQueryBatch& batch) const {
    FinancialChartSeriesBatchResult answer;
    for (const FinancialChartSeriesQueryItem& item : batch.items()) {
        QList<FinancialChartSeriesResult::SeriesEntry> series;
        QList<FinancialChartSeriesResult::ExtremaEntry> extrema;
        for (const CoreMonthlySeriesRequest& request : item.seriesRequests()) {
            // The months are independent and the series is the same for any thread count.
            CoreMetricResult<CoreMonthlySeries> built = CoreMonthlySeriesBuilder::build(
                item.contributions(), request,
                static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
            if (!built) {
                return financialApiRejected(FinancialApiFailureCode::calculationRejected,
                                            "financial_api_query_chart_series",
                                            base::enumText(built.error().code()),
                                            built.error().safeIds());
            }
            const QString& metricId =
                request.templateRequest().metricRequest().definition().metricId();
            extrema.append({metricId, MonthlyTrendRules::selectCore(*built)});
            series.append({metricId, std::move(*built)});
        }
        std::optional<ExpenseCategoryDistribution> distribution;
        if (item.expenseCategoryDistribution()) {
            OperationalMetricResult<ExpenseCategoryDistribution> calculated =
                ExpenseCategoryDistributionEngine::calculate(item.contributions(),
                                                             *item.expenseCategoryDistribution());
            if (!calculated) {
                return financialApiRejected(FinancialApiFailureCode::calculationRejected,
                                            "financial_api_query_chart_distribution",
                                            base::enumText(calculated.error().code()),
                                            calculated.error().safeIds());
            }
            distribution = std::move(*calculated);
        }
        answer.append({item.queryId(),
                       FinancialChartSeriesResult(item.queryId(), std::move(series),
                                                  std::move(extrema), std::move(distribution))});
    }
    return answer;
}

}  // namespace corvel::engine
