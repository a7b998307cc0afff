#pragma once

#include "corvel_engine/rental_use/stage_b_rental_use_result.h"

namespace corvel::engine {

// Splits a request's source amount into its rental-use part and the rest.
class StageBCalculator {
public:
    StageBCalculator() = delete;

    // Missing or unresolved inputs are not refusals: the result is then incomplete
    // or needs review, with review codes and no amounts. Only a rounding the money
    // rules refuse is: `calculationVersionMismatch` for a rounding version mismatch,
    // `unexpectedMethodInput` for a factor outside 0..1, an overflow or parts that do
    // not add up to the source.
    static StageBResult<StageBRentalUseResult> calculate(const StageBCalculationRequest& request);
};

}  // namespace corvel::engine
