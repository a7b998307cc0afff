#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class FinancialResultSeverity {
    info,
    warning,
    error,
};

inline base::EnumTextTable enumTextTable(FinancialResultSeverity) {
    static constexpr base::EnumTextEntry texts[]{
        {FinancialResultSeverity::info, "info"},
        {FinancialResultSeverity::warning, "warning"},
        {FinancialResultSeverity::error, "error"},
    };
    return {"FinancialResultSeverity", texts};
}
}  // namespace corvel::engine
