#pragma once

#include "corvel_engine/comparison/comparison_failure.h"
#include "corvel_engine/contracts/exact_comparison_value.h"
#include "corvel_engine/results/financial_value.h"

#include "corvel_base/numbers/big_integer.h"

namespace corvel::engine {

// The exact arithmetic of comparison values: taking a metric value, dividing
// it by a period length, and subtracting one value from another.
class ExactComparisonValues {
public:
    ExactComparisonValues() = delete;

    // Always succeeds: money as minor units over 1, a count over 1, a ratio as
    // it is, money per count as minor units over the count; normalisation none.
    static ComparisonResult<ExactComparisonValue> fromFinancialValue(const FinancialValue& value);
    // `invalidRequest` under "comparison_value_normalize" for a denominator
    // of 0 or less or the kind none; else the value divided, with that kind.
    static ComparisonResult<ExactComparisonValue> normalize(const ExactComparisonValue& value,
                                                            const base::BigInteger& denominator,
                                                            ComparisonNormalizationKind kind);
    // `unitMismatch` under "comparison_value_subtract" unless unit, currency
    // and normalisation agree; else the exact difference a - b.
    static ComparisonResult<ExactComparisonValue> subtract(const ExactComparisonValue& a,
                                                           const ExactComparisonValue& b);
};

}  // namespace corvel::engine
