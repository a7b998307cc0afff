#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::engine {

// Where the amount of one building period was taken from. Written by value name.
enum class BuildingPeriodAmountBasis {
    // The bill states the period's amount itself.
    documented,
    // The amount comes from the schedule the user reviewed.
    reviewedSchedule,
};

inline base::EnumTextTable enumTextTable(BuildingPeriodAmountBasis) {
    static constexpr base::EnumTextEntry texts[]{
        {BuildingPeriodAmountBasis::documented, "documented"},
        {BuildingPeriodAmountBasis::reviewedSchedule, "reviewedSchedule"},
    };
    return {"BuildingPeriodAmountBasis", texts};
}

}  // namespace corvel::engine
