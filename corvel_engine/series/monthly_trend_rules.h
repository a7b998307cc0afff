#pragma once

#include "corvel_engine/results/financial_value.h"
#include "corvel_engine/series/core_monthly_series.h"
#include "corvel_engine/series/monthly_trend_extrema.h"

namespace corvel::engine {

// Picks the best and weakest month of a series among the full months whose
// result can be trusted; equal values keep the earliest month.
class MonthlyTrendRules {
public:
    MonthlyTrendRules() = delete;

    // Never fails: without an eligible month the extrema are "unavailable".
    static MonthlyTrendExtrema selectCore(const CoreMonthlySeries& series);

    // Money as minor units over 1, a count over 1, money per count as minor
    // units over the count, a ratio as itself; reduced.
    static ExactRatio exactValueOf(const FinancialValue& value);
};

}  // namespace corvel::engine
