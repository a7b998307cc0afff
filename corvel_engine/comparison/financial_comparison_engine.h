#pragma once

#include "corvel_engine/comparison/financial_comparison_result.h"

namespace corvel::engine {

// Compares one metric between two periods from two results the metric engines
// already computed. Nothing is rounded: values, changes and percentages are
// exact fractions. A missing or unusable value is not a failure; the result
// then says why no comparison could be made.
class FinancialComparisonEngine {
public:
    FinancialComparisonEngine() = delete;

    // Refuses results that do not answer the request ("financial_comparison_
    // validate_inputs": metric, basis or category, scope, period, version, unit,
    // each [metric id]), values in two currencies and a money or count change
    // beyond 64 bits ("financial_comparison_calculate" [metric id]).
    static ComparisonResult<FinancialComparisonResult> calculate(
        const FinancialComparisonRequest& request, const FinancialMetricResult& periodAResult,
        const FinancialMetricResult& periodBResult);
};

}  // namespace corvel::engine
