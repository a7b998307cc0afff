#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class VersionFailureCode {
    malformedCalculationId,
    malformedSemanticVersion,
    malformedResultTag,
    unknownMandatoryCalculation,
};

inline base::EnumTextTable enumTextTable(VersionFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {VersionFailureCode::malformedCalculationId, "malformed_calculation_id",
         "malformedCalculationId"},
        {VersionFailureCode::malformedSemanticVersion, "malformed_semantic_version",
         "malformedSemanticVersion"},
        {VersionFailureCode::malformedResultTag, "malformed_result_tag", "malformedResultTag"},
        {VersionFailureCode::unknownMandatoryCalculation, "unknown_mandatory_calculation",
         "unknownMandatoryCalculation"},
    };
    return {"VersionFailureCode", texts};
}
}  // namespace corvel::engine
