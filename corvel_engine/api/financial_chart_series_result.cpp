#include "corvel_engine/api/financial_chart_series_result.h"

#include <algorithm>

namespace corvel::engine {

namespace {

QList<QString> sortedDistinct(QList<QString> texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

}  // namespace

const CoreMonthlySeries* FinancialChartSeriesResult::seriesFor(const QString& metricId) const {
    for (const SeriesEntry& entry : series_) {
        if (entry.first == metricId) {
            return &entry.second;
        }
    }
    return nullptr;
}

const MonthlyTrendExtrema* FinancialChartSeriesResult::extremaFor(const QString& metricId) const {
    for (const ExtremaEntry& entry : extrema_) {
        if (entry.first == metricId) {
            return &entry.second;
        }
    }
    return nullptr;
}

QList<QString> FinancialChartSeriesResult::warningCodes() const {
    QList<QString> codes;
    for (const SeriesEntry& entry : series_) {
        for (const CoreMonthlySeriesPoint& point : entry.second.points()) {
            for (const FinancialNotice& notice : point.calculation().metricResult().warnings()) {
                codes.append(notice.code().code());
            }
        }
    }
    return sortedDistinct(std::move(codes));
}

QList<QString> FinancialChartSeriesResult::qualityCodes() const {
    QList<QString> codes;
    for (const SeriesEntry& entry : series_) {
        for (const CoreMonthlySeriesPoint& point : entry.second.points()) {
            codes.append(point.calculation().metricResult().quality().code());
        }
    }
    if (distribution_) {
        codes.append(distribution_->qualityCode());
    }
    return sortedDistinct(std::move(codes));
}

QList<QString> FinancialChartSeriesResult::sourceResultIds() const {
    QList<QString> ids;
    for (const SeriesEntry& entry : series_) {
        for (const CoreMonthlySeriesPoint& point : entry.second.points()) {
            ids.append(point.calculation().metricResult().resultId());
        }
    }
    if (distribution_) {
        ids += distribution_->resultIds();
    }
    return sortedDistinct(std::move(ids));
}

}  // namespace corvel::engine
