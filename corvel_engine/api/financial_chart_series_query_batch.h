#pragma once

#include "corvel_engine/api/financial_api_failure.h"
#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/distribution/expense_category_distribution_request.h"
#include "corvel_engine/series/core_monthly_series_request.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// One chart: monthly series of one or more metrics and, optionally, the cost
// breakdown, all over the same contributions.
class FinancialChartSeriesQueryItem {
public:
    // Sorts the series requests by series id. Throws std::invalid_argument
    // "Chart-series query item is invalid." unless the query id is stable, there
    // is a series request or a distribution request, and series ids and metric
    // ids are each distinct.
    FinancialChartSeriesQueryItem(QList<CoreFinancialContribution> contributions,
                                  QList<CoreMonthlySeriesRequest> seriesRequests, QString queryId,
                                  std::optional<ExpenseCategoryDistributionRequest>
                                      expenseCategoryDistribution = std::nullopt);

    const QString& queryId() const { return queryId_; }
    const QList<CoreMonthlySeriesRequest>& seriesRequests() const { return seriesRequests_; }
    const std::optional<ExpenseCategoryDistributionRequest>& expenseCategoryDistribution() const {
        return expenseCategoryDistribution_;
    }
    const QList<CoreFinancialContribution>& contributions() const { return contributions_; }

private:
    QString queryId_;
    QList<CoreMonthlySeriesRequest> seriesRequests_;
    std::optional<ExpenseCategoryDistributionRequest> expenseCategoryDistribution_;
    QList<CoreFinancialContribution> contributions_;
};

// Validated chart queries, ordered by query id.
class FinancialChartSeriesQueryBatch {
public:
    // {invalidRequest, "financial_chart_series_query_batch_create"} for a
    // malformed batch id, no item, or a query id given twice.
    static FinancialApiOutcome<FinancialChartSeriesQueryBatch> create(
        const QList<FinancialChartSeriesQueryItem>& items, const QString& batchId);

    const QString& batchId() const { return batchId_; }
    const QList<FinancialChartSeriesQueryItem>& items() const { return items_; }

private:
    FinancialChartSeriesQueryBatch(QString batchId, QList<FinancialChartSeriesQueryItem> items)
        : batchId_(std::move(batchId)), items_(std::move(items)) {}

    QString batchId_;
    QList<FinancialChartSeriesQueryItem> items_;
};

}  // namespace corvel::engine
