#pragma once

#include "corvel_engine/version/calculation_version.h"

namespace corvel::engine {

// The registered versions the rental-use inputs and results are pinned to.
const CalculationVersion& uniqueRentedNightsVersion();
const CalculationVersion& stageBRentalUseVersion();

}  // namespace corvel::engine
