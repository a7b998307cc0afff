#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::engine {

enum class RoundingDirection {
    exact,         // the product was a whole number of minor units
    towardZero,    // the fraction was dropped
    awayFromZero,  // one unit was added away from zero
};

inline base::EnumTextTable enumTextTable(RoundingDirection) {
    static constexpr base::EnumTextEntry texts[]{
        {RoundingDirection::exact, "exact"},
        {RoundingDirection::towardZero, "toward_zero", "towardZero"},
        {RoundingDirection::awayFromZero, "away_from_zero", "awayFromZero"},
    };
    return {"RoundingDirection", texts};
}

}  // namespace corvel::engine
