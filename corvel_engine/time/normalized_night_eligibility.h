#pragma once

#include <QString>
#include "corvel_base/text/enum_text.h"

namespace corvel::engine {

// Whether a stay's nights count for rental use.
enum class NormalizedNightEligibility {
    eligible,
    excludedCancelled,
    excludedIneligible,
    excludedInvalid,
};

inline base::EnumTextTable enumTextTable(NormalizedNightEligibility) {
    static constexpr base::EnumTextEntry texts[]{
        {NormalizedNightEligibility::eligible, "eligible"},
        {NormalizedNightEligibility::excludedCancelled, "excluded_cancelled", "excludedCancelled"},
        {NormalizedNightEligibility::excludedIneligible, "excluded_ineligible",
         "excludedIneligible"},
        {NormalizedNightEligibility::excludedInvalid, "excluded_invalid", "excludedInvalid"},
    };
    return {"NormalizedNightEligibility", texts};
}

}  // namespace corvel::engine
