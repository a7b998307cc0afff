#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class VersionFailureCode {
    malformedCalculationId,
    malformedSemanticVersion,
    malformedResultTag,
    unknownMandatoryCalculation,
};

template <>
struct EnumTexts<VersionFailureCode> {
    static constexpr std::string_view typeName = "VersionFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<VersionFailureCode>, 4> values{{
        {VersionFailureCode::malformedCalculationId, "malformedCalculationId",
         "malformed_calculation_id"},
        {VersionFailureCode::malformedSemanticVersion, "malformedSemanticVersion",
         "malformed_semantic_version"},
        {VersionFailureCode::malformedResultTag, "malformedResultTag", "malformed_result_tag"},
        {VersionFailureCode::unknownMandatoryCalculation, "unknownMandatoryCalculation",
         "unknown_mandatory_calculation"},
    }};
};
}  // namespace corvel::engine
