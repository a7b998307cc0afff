#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

namespace corvel::engine {

enum class RoundingDirection {
    exact,         // the product was a whole number of minor units
    towardZero,    // the fraction was dropped
    awayFromZero,  // one unit was added away from zero
};

template <>
struct EnumTexts<RoundingDirection> {
    static constexpr std::string_view typeName = "RoundingDirection";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RoundingDirection>, 3> values{{
        {RoundingDirection::exact, "exact", "exact"},
        {RoundingDirection::towardZero, "towardZero", "toward_zero"},
        {RoundingDirection::awayFromZero, "awayFromZero", "away_from_zero"},
    }};
};

}  // namespace corvel::engine
