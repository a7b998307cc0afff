#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// The caller's statement of whether the records it passes are all the records
// of the scope and period.
enum class CoreInputCoverage {
    complete,
    incomplete,
    unknown,
};

template <>
struct EnumTexts<CoreInputCoverage> {
    static constexpr std::string_view typeName = "CoreInputCoverage";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<CoreInputCoverage>, 3> values{{
        {CoreInputCoverage::complete, "complete", "complete"},
        {CoreInputCoverage::incomplete, "incomplete", "incomplete"},
        {CoreInputCoverage::unknown, "unknown", "unknown"},
    }};
};

}  // namespace corvel::engine
