#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class FinancialResultSeverity {
    info,
    warning,
    error,
};

template <>
struct EnumTexts<FinancialResultSeverity> {
    static constexpr std::string_view typeName = "FinancialResultSeverity";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<FinancialResultSeverity>, 3> values{{
        {FinancialResultSeverity::info, "info", "info"},
        {FinancialResultSeverity::warning, "warning", "warning"},
        {FinancialResultSeverity::error, "error", "error"},
    }};
};
}  // namespace corvel::engine
