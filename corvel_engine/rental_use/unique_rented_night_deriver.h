#pragma once

#include "corvel_engine/rental_use/unique_rented_night_derivation.h"
#include "corvel_engine/time/normalized_stay_night_input.h"

namespace corvel::engine {

// Counts the distinct property-local nights inside a service period on which at
// least one eligible stay of the listing was in the house.
class UniqueRentedNightDeriver {
public:
    UniqueRentedNightDeriver() = delete;

    // Operation "unique_rented_night_derive", the offending stay id as the safe id:
    // `propertyMismatch` for a stay of another listing, `timeZoneMismatch` for an
    // eligible stay counted in another zone, `duplicateStayConflict` for one stay id
    // given twice with different content. The first bad stay in stay id order wins.
    // Stays outside the period or not eligible only show in the trace.
    static RentalUseResult<UniqueRentedNightDerivation> derive(
        const UniqueRentedNightRequest& request, const QList<NormalizedStayNightInput>& stays);
};

}  // namespace corvel::engine
