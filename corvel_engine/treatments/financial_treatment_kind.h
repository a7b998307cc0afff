#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class FinancialTreatmentKind {
    expense,
    income,
    liability,
    noncash,
    transfer,
    unknown,
};

inline base::EnumTextTable enumTextTable(FinancialTreatmentKind) {
    static constexpr base::EnumTextEntry texts[]{
        {FinancialTreatmentKind::expense, "expense"},
        {FinancialTreatmentKind::income, "income"},
        {FinancialTreatmentKind::liability, "liability"},
        {FinancialTreatmentKind::noncash, "noncash"},
        {FinancialTreatmentKind::transfer, "transfer"},
        {FinancialTreatmentKind::unknown, "unknown"},
    };
    return {"FinancialTreatmentKind", texts};
}
}  // namespace corvel::engine
