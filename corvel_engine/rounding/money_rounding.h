#pragma once

#include "corvel_engine/rounding/bounded_money_rounding_result.h"
#include "corvel_engine/rounding/finance_kernel_failure.h"

namespace corvel::engine {

// Multiplies money by exact fractions with one rule: half away from zero. Both
// operations are pinned to "money-types" 1.0.0 "money-types-v1".
class MoneyRounding {
public:
    // Operation "money_round_exact_ratio"; any factor, of any sign and size.
    static FinanceKernelResult<RoundedMoneyResult> roundByExactRatio(
        const CalculationVersion& version, const ExactRatio& factor, const Money& amount);
    // Operation "money_round_bounded_factor"; the factor must lie in 0..1.
    static FinanceKernelResult<BoundedMoneyRoundingResult> multiplyByBoundedFactor(
        const CalculationVersion& version, const ExactRatio& factor, const Money& amount);
};

}  // namespace corvel::engine
