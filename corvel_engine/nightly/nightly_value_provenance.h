#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// Where the amount of one night comes from.
enum class NightlyValueProvenance {
    sourceProvidedExact,
    userConfirmedExact,
    deterministicallyDerived,
};

inline base::EnumTextTable enumTextTable(NightlyValueProvenance) {
    static constexpr base::EnumTextEntry texts[]{
        {NightlyValueProvenance::sourceProvidedExact, "exact", "sourceProvidedExact"},
        {NightlyValueProvenance::userConfirmedExact, "user_confirmed_exact", "userConfirmedExact"},
        {NightlyValueProvenance::deterministicallyDerived, "derived", "deterministicallyDerived"},
    };
    return {"NightlyValueProvenance", texts};
}

}  // namespace corvel::engine
