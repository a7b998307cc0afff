#pragma once

#include "corvel_engine/stage_a/building_cost_allocation_plan.h"
#include "corvel_engine/stage_a/stage_a_failure.h"

namespace corvel::domain {
class BuildingCostReview;
class SharedBuildingConfiguration;
}  // namespace corvel::domain

namespace corvel::engine {

// Splits a reviewed shared-building bill over the building's listings, slice by slice, by the
// floor areas of the layout in force at each slice's start. Never throws: a review that does
// not fit the configuration, a date outside the engine's calendar, an unknown currency, an
// amount outside the money range or an area that is not a whole number of 1e-8 m² is
// `buildingLayoutReviewRequired` under "building_cost_review"; refusals of a slice's area
// basis or target snapshot and of the plan come back unchanged.
StageAResult<BuildingCostAllocationPlan> calculateBuildingCost(
    const domain::BuildingCostReview& review,
    const domain::SharedBuildingConfiguration& configuration);

}  // namespace corvel::engine
