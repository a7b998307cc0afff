#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// Where the amount of one night comes from.
enum class NightlyValueProvenance {
    sourceProvidedExact,
    userConfirmedExact,
    deterministicallyDerived,
};

template <>
struct EnumTexts<NightlyValueProvenance> {
    static constexpr std::string_view typeName = "NightlyValueProvenance";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<NightlyValueProvenance>, 3> values{{
        {NightlyValueProvenance::sourceProvidedExact, "sourceProvidedExact", "exact"},
        {NightlyValueProvenance::userConfirmedExact, "userConfirmedExact", "user_confirmed_exact"},
        {NightlyValueProvenance::deterministicallyDerived, "deterministicallyDerived", "derived"},
    }};
};

}  // namespace corvel::engine
