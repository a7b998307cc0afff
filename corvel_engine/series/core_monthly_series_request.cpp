#include "corvel_engine/series/core_monthly_series_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

CoreMetricResult<CoreMonthlySeriesRequest> CoreMonthlySeriesRequest::create(
    const LocalDate& currentLocalDate, const QString& seriesId,
    const CoreMetricsRequest& templateRequest) {
    if (!isStableFinanceId(seriesId)) {
        return coreMetricRejected(CoreMetricFailureCode::malformedStableId,
                                  "core_monthly_series_request_create");
    }
    return CoreMonthlySeriesRequest(seriesId, templateRequest, currentLocalDate);
}

base::JsonObject CoreMonthlySeriesRequest::toJson() const {
    return base::JsonObject{{"series_id", seriesId_},
                            {"template", template_.toJson()},
                            {"current_local_date", currentLocalDate_.toIso8601String()}};
}

}  // namespace corvel::engine
