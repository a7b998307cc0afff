#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/series/calendar_month.h"
#include "corvel_engine/vocabulary/metric_unit.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The best or weakest month of a series with its exact value.
struct MonthlyTrendSelection {
    MonthlyExtremumKind kind;
    CalendarMonth month;
    QString metricId;
    MetricUnit unit;
    // The reporting currency for money units; none for counts and ratios.
    std::optional<CurrencyCode> currencyCode;
    ExactRatio exactValue;
    QString sourceResultFingerprint;

    // {"kind", "month", "metric_id", "unit", "currency_code", "exact_value",
    //  "source_result_fingerprint"}
    base::JsonObject toJson() const;
};

// The best and weakest full months of a series, and which months could compete.
struct MonthlyTrendExtrema {
    QString sourceSeriesFingerprint;
    QString metricId;
    std::optional<MonthlyTrendSelection> best;
    std::optional<MonthlyTrendSelection> weakest;
    QList<QString> eligibleMonthIds;
    QList<QString> excludedMonthIds;
    QString qualityCode;

    // {"schema_version": "monthly-trend-extrema-v1", "source_series_fingerprint",
    //  "metric_id", "best", "weakest", "eligible_month_ids", "excluded_month_ids",
    //  "quality_code", "complete_months_only": true,
    //  "current_partial_month_excluded": true,
    //  "tie_break": ["earliest_month", "stable_metric_id"]}
    base::JsonObject toJson() const;
};

}  // namespace corvel::engine
