#include "corvel_engine/series/monthly_trend_extrema.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject MonthlyTrendSelection::toJson() const {
    return base::JsonObject{
        {"kind", base::enumText(kind)},
        {"month", month.toJson()},
        {"metric_id", metricId},
        {"unit", base::enumText(unit)},
        {"currency_code", currencyCode ? base::JsonValue(currencyCode->text()) : base::JsonValue()},
        {"exact_value", exactValue.toJson()},
        {"source_result_fingerprint", sourceResultFingerprint}};
}

base::JsonObject MonthlyTrendExtrema::toJson() const {
    const auto selection = [](const std::optional<MonthlyTrendSelection>& s) {
        return s ? base::JsonValue(s->toJson()) : base::JsonValue();
    };
    return base::JsonObject{{"schema_version", "monthly-trend-extrema-v1"},
                            {"source_series_fingerprint", sourceSeriesFingerprint},
                            {"metric_id", metricId},
                            {"best", selection(best)},
                            {"weakest", selection(weakest)},
                            {"eligible_month_ids", jsonTextList(eligibleMonthIds)},
                            {"excluded_month_ids", jsonTextList(excludedMonthIds)},
                            {"quality_code", qualityCode},
                            {"complete_months_only", true},
                            {"current_partial_month_excluded", true},
                            {"tie_break", base::JsonArray{base::JsonValue("earliest_month"),
                                                          base::JsonValue("stable_metric_id")}}};
}

}  // namespace corvel::engine
