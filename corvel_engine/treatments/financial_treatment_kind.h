#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<FinancialTreatmentKind> {
    static constexpr std::string_view typeName = "FinancialTreatmentKind";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<FinancialTreatmentKind>, 6> values{{
        {FinancialTreatmentKind::expense, "expense", "expense"},
        {FinancialTreatmentKind::income, "income", "income"},
        {FinancialTreatmentKind::liability, "liability", "liability"},
        {FinancialTreatmentKind::noncash, "noncash", "noncash"},
        {FinancialTreatmentKind::transfer, "transfer", "transfer"},
        {FinancialTreatmentKind::unknown, "unknown", "unknown"},
    }};
};
}  // namespace corvel::engine
