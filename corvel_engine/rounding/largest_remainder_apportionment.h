#pragma once

#include "corvel_engine/rounding/apportionment_result.h"
#include "corvel_engine/rounding/apportionment_target.h"
#include "corvel_engine/rounding/finance_kernel_failure.h"

#include <QList>

namespace corvel::engine {

// Splits an amount into whole minor units that add up exactly to it: every
// target gets the floor of its exact quota and the units left over go one each to
// the largest fractional remainders, ties broken by position, then stable id.
// The same targets in any order give the same split.
class LargestRemainderApportionment {
public:
    // Operation "largest_remainder_apportion"; the version must be
    // "apportionment" 1.0.0 "apportionment-v1".
    static FinanceKernelResult<ApportionmentResult> apportion(
        const CalculationVersion& version, const Money& amount,
        const QList<ApportionmentTarget>& targets);

    // Code-point order of two texts (not UTF-16 code-unit order); a prefix sorts first.
    static int compareUnicodeCodePoints(const QString& a, const QString& b);
};

}  // namespace corvel::engine
