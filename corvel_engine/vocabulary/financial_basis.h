#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// The accounting basis of the figures behind a metric value.
enum class FinancialBasis {
    basisIndependent,
    recordedCost,
    rentalUseAllocation,
};

inline base::EnumTextTable enumTextTable(FinancialBasis) {
    static constexpr base::EnumTextEntry texts[]{
        {FinancialBasis::basisIndependent, "basis_independent", "basisIndependent"},
        {FinancialBasis::recordedCost, "recorded_cost", "recordedCost"},
        {FinancialBasis::rentalUseAllocation, "rental_use_allocation", "rentalUseAllocation"},
    };
    return {"FinancialBasis", texts};
}
}  // namespace corvel::engine
