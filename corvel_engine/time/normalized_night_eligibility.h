#pragma once

#include <QString>
#include "corvel_engine/vocabulary/enum_text.h"

namespace corvel::engine {

// Whether a stay's nights count for rental use.
enum class NormalizedNightEligibility {
    eligible,
    excludedCancelled,
    excludedIneligible,
    excludedInvalid,
};

template <>
struct EnumTexts<NormalizedNightEligibility> {
    static constexpr std::string_view typeName = "NormalizedNightEligibility";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<NormalizedNightEligibility>, 4> values{{
        {NormalizedNightEligibility::eligible, "eligible", "eligible"},
        {NormalizedNightEligibility::excludedCancelled, "excludedCancelled", "excluded_cancelled"},
        {NormalizedNightEligibility::excludedIneligible, "excludedIneligible",
         "excluded_ineligible"},
        {NormalizedNightEligibility::excludedInvalid, "excludedInvalid", "excluded_invalid"},
    }};
};

}  // namespace corvel::engine
