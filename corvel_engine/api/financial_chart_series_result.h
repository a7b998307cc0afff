#pragma once

#include "corvel_engine/distribution/expense_category_distribution.h"
#include "corvel_engine/series/core_monthly_series.h"
#include "corvel_engine/series/monthly_trend_extrema.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace corvel::engine {

// The answer to one chart query. The maps keep the item's series order.
class FinancialChartSeriesResult {
public:
    using SeriesEntry = std::pair<QString, CoreMonthlySeries>;
    using ExtremaEntry = std::pair<QString, MonthlyTrendExtrema>;

    FinancialChartSeriesResult(QString queryId, QList<SeriesEntry> series,
                               QList<ExtremaEntry> extrema,
                               std::optional<ExpenseCategoryDistribution> distribution)
        : queryId_(std::move(queryId)),
          series_(std::move(series)),
          extrema_(std::move(extrema)),
          distribution_(std::move(distribution)) {}

    const QString& queryId() const { return queryId_; }
    // Metric id to series and to extrema.
    const QList<SeriesEntry>& series() const { return series_; }
    const QList<ExtremaEntry>& extrema() const { return extrema_; }
    const CoreMonthlySeries* seriesFor(const QString& metricId) const;
    const MonthlyTrendExtrema* extremaFor(const QString& metricId) const;
    const std::optional<ExpenseCategoryDistribution>& expenseCategoryDistribution() const {
        return distribution_;
    }

    // The warning codes of every point's result (not the distribution's).
    QList<QString> warningCodes() const;
    // The quality of every point's result and of the distribution.
    QList<QString> qualityCodes() const;
    // The result id of every point and the distribution's result ids.
    QList<QString> sourceResultIds() const;

private:
    QString queryId_;
    QList<SeriesEntry> series_;
    QList<ExtremaEntry> extrema_;
    std::optional<ExpenseCategoryDistribution> distribution_;
};

// Query id to chart result, in batch order.
using FinancialChartSeriesBatchResult = QList<std::pair<QString, FinancialChartSeriesResult>>;

}  // namespace corvel::engine
