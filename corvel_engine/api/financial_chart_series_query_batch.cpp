#include "corvel_engine/api/financial_chart_series_query_batch.h"

#include "corvel_engine/contracts/stable_finance_id.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace corvel::engine {

FinancialChartSeriesQueryItem::FinancialChartSeriesQueryItem(
    QList<CoreFinancialContribution> contributions, QList<CoreMonthlySeriesRequest> seriesRequests,
    QString queryId, std::optional<ExpenseCategoryDistributionRequest> expenseCategoryDistribution)
    : queryId_(std::move(queryId)),
      seriesRequests_(std::move(seriesRequests)),
      expenseCategoryDistribution_(std::move(expenseCategoryDistribution)),
      contributions_(std::move(contributions)) {
    std::stable_sort(seriesRequests_.begin(), seriesRequests_.end(),
                     [](const CoreMonthlySeriesRequest& a, const CoreMonthlySeriesRequest& b) {
                         return a.seriesId() < b.seriesId();
                     });
    QSet<QString> seriesIds;
    QSet<QString> metricIds;
    bool distinct = true;
    for (const CoreMonthlySeriesRequest& series : seriesRequests_) {
        const QString& metricId = series.templateRequest().metricRequest().definition().metricId();
        distinct =
            distinct && !seriesIds.contains(series.seriesId()) && !metricIds.contains(metricId);
        seriesIds.insert(series.seriesId());
        metricIds.insert(metricId);
    }
    if (!isStableFinanceId(queryId_) ||
        (seriesRequests_.isEmpty() && !expenseCategoryDistribution_) || !distinct) {
        throw std::invalid_argument("Chart-series query item is invalid.");
    }
}

FinancialApiOutcome<FinancialChartSeriesQueryBatch> FinancialChartSeriesQueryBatch::create(
    const QList<FinancialChartSeriesQueryItem>& items, const QString& batchId) {
    QList<FinancialChartSeriesQueryItem> sorted = items;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const FinancialChartSeriesQueryItem& a, const FinancialChartSeriesQueryItem& b) {
            return a.queryId() < b.queryId();
        });
    bool repeated = false;
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        repeated = repeated || sorted[i - 1].queryId() == sorted[i].queryId();
    }
    if (!isStableFinanceId(batchId) || sorted.isEmpty() || repeated) {
        return financialApiRejected(FinancialApiFailureCode::invalidRequest,
                                    "financial_chart_series_query_batch_create");
    }
    return FinancialChartSeriesQueryBatch(batchId, std::move(sorted));
}

}  // namespace corvel::engine
