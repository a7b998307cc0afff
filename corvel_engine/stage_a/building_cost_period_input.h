#pragma once

#include "corvel_engine/scalars/money.h"
#include "corvel_engine/stage_a/building_area_basis.h"
#include "corvel_engine/stage_a/building_period_amount_basis.h"
#include "corvel_engine/stage_a/stage_a_target_snapshot.h"

namespace corvel::engine {

// One building period of a building cost: the layout in force over it (the basis, whose cost
// period is the building period), the listings of that layout and the part of the cost that
// falls in it.
struct BuildingCostPeriodInput {
    BuildingAreaBasis basis;
    StageATargetSnapshot targetSnapshot;
    Money amount;
    BuildingPeriodAmountBasis amountBasis;
};

}  // namespace corvel::engine
