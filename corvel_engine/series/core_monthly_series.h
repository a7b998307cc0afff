#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/core_metrics/core_financial_metric_calculation.h"
#include "corvel_engine/series/calendar_month.h"
#include "corvel_engine/series/core_monthly_series_request.h"
#include "corvel_engine/time/inclusive_date_range.h"

#include <QList>
#include <QString>

namespace corvel::engine {

class JsonDigestWriter;

// One month of a series: the part of the month inside the period, how the month
// stands, and the core metric over that part.
class CoreMonthlySeriesPoint {
public:
    CoreMonthlySeriesPoint(CalendarMonth month, InclusiveDateRange intersection,
                           bool isFullCalendarMonth, bool isPartialEdgeMonth,
                           bool isCurrentPartialMonth, CoreFinancialMetricCalculation calculation)
        : month_(month),
          intersection_(intersection),
          isFullCalendarMonth_(isFullCalendarMonth),
          isPartialEdgeMonth_(isPartialEdgeMonth),
          isCurrentPartialMonth_(isCurrentPartialMonth),
          calculation_(std::move(calculation)) {}

    const CalendarMonth& month() const { return month_; }
    const InclusiveDateRange& intersection() const { return intersection_; }
    bool isFullCalendarMonth() const { return isFullCalendarMonth_; }
    bool isPartialEdgeMonth() const { return isPartialEdgeMonth_; }
    bool isCurrentPartialMonth() const { return isCurrentPartialMonth_; }
    const CoreFinancialMetricCalculation& calculation() const { return calculation_; }

    // A full month whose result has a value of a trustworthy quality.
    bool hasSufficientMetricCoverage() const;

    // {"month", "intersection", "is_full_calendar_month", "is_partial_edge_month",
    //  "is_current_partial_month", "metric_result", "result_fingerprint"}
    base::JsonObject toJson() const;
    void writeJson(JsonDigestWriter& writer) const;

private:
    CalendarMonth month_;
    InclusiveDateRange intersection_;
    bool isFullCalendarMonth_;
    bool isPartialEdgeMonth_;
    bool isCurrentPartialMonth_;
    CoreFinancialMetricCalculation calculation_;
};

// A core metric month by month, every month of the period present.
class CoreMonthlySeries {
public:
    CoreMonthlySeries(QString seriesFingerprint, CoreMonthlySeriesRequest request,
                      QList<CoreMonthlySeriesPoint> points)
        : seriesFingerprint_(std::move(seriesFingerprint)),
          request_(std::move(request)),
          points_(std::move(points)) {}

    const QString& seriesFingerprint() const { return seriesFingerprint_; }
    const CoreMonthlySeriesRequest& request() const { return request_; }
    const QList<CoreMonthlySeriesPoint>& points() const { return points_; }

    // {"schema_version": "core-monthly-financial-series-v1", ["series_fingerprint"],
    //  "request", "metric_id", "unit", "basis", "points",
    //  "zero_months_materialized": true, "partial_months_labeled": true,
    //  "calculation_version"}
    base::JsonObject toJson(bool includeFingerprint = true) const;
    void writeJson(JsonDigestWriter& writer, bool includeFingerprint = true) const;

private:
    QString seriesFingerprint_;
    CoreMonthlySeriesRequest request_;
    QList<CoreMonthlySeriesPoint> points_;
};

}  // namespace corvel::engine
