#pragma once

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

// The unit of a building layout's or use profile's areas. Areas are held as integers in
// thousandths of this unit; the engine's exact area type is a different thing.
enum class AreaUnit { squareFeet, squareMeters };

inline constexpr EnumTexts<AreaUnit, 2> areaUnitNames{{
    {AreaUnit::squareFeet, "squareFeet"},
    {AreaUnit::squareMeters, "squareMeters"},
}};

}  // namespace corvel::domain
