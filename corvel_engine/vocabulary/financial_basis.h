#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// The accounting basis of the figures behind a metric value.
enum class FinancialBasis {
    basisIndependent,
    recordedCost,
    rentalUseAllocation,
};

template <>
struct EnumTexts<FinancialBasis> {
    static constexpr std::string_view typeName = "FinancialBasis";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<FinancialBasis>, 3> values{{
        {FinancialBasis::basisIndependent, "basisIndependent", "basis_independent"},
        {FinancialBasis::recordedCost, "recordedCost", "recorded_cost"},
        {FinancialBasis::rentalUseAllocation, "rentalUseAllocation", "rental_use_allocation"},
    }};
};
}  // namespace corvel::engine
