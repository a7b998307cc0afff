#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/core_metrics/core_metric_failure.h"
#include "corvel_engine/core_metrics/core_metrics_request.h"
#include "corvel_engine/time/local_date.h"

#include <QString>

namespace corvel::engine {

// A core metric charted month by month over the template's resolved period,
// computed on a given day (which decides the running month).
class CoreMonthlySeriesRequest {
public:
    // Operation "core_monthly_series_request_create": malformedStableId for a
    // series id that is not a stable finance id.
    static CoreMetricResult<CoreMonthlySeriesRequest> create(
        const LocalDate& currentLocalDate, const QString& seriesId,
        const CoreMetricsRequest& templateRequest);

    const QString& seriesId() const { return seriesId_; }
    const CoreMetricsRequest& templateRequest() const { return template_; }
    const LocalDate& currentLocalDate() const { return currentLocalDate_; }

    // {"series_id", "template", "current_local_date"}
    base::JsonObject toJson() const;

private:
    CoreMonthlySeriesRequest(QString seriesId, CoreMetricsRequest templ, LocalDate current)
        : seriesId_(std::move(seriesId)), template_(std::move(templ)), currentLocalDate_(current) {}

    QString seriesId_;
    CoreMetricsRequest template_;
    LocalDate currentLocalDate_;
};

}  // namespace corvel::engine
