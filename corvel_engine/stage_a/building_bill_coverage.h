#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::engine {

// What one building bill covers. Written by value name.
enum class BuildingBillCoverage {
    wholeBuilding,
    // Only the named portions, perhaps with the area outside every portion.
    selectedPortions,
};

inline base::EnumTextTable enumTextTable(BuildingBillCoverage) {
    static constexpr base::EnumTextEntry texts[]{
        {BuildingBillCoverage::wholeBuilding, "wholeBuilding"},
        {BuildingBillCoverage::selectedPortions, "selectedPortions"},
    };
    return {"BuildingBillCoverage", texts};
}

}  // namespace corvel::engine
