#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

// The unit of a building layout's or use profile's areas. Areas are held as integers in
// thousandths of this unit; the engine's exact area type is a different thing.
enum class AreaUnit { squareFeet, squareMeters };

inline base::EnumTextTable enumTextTable(AreaUnit) {
    static constexpr base::EnumTextEntry texts[]{
        {AreaUnit::squareFeet, "squareFeet"},
        {AreaUnit::squareMeters, "squareMeters"},
    };
    return {"AreaUnit", texts};
}

}  // namespace corvel::domain
