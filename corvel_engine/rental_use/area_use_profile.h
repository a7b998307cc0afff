#pragma once

#include "corvel_engine/scalars/area_value.h"

namespace corvel::engine {

// The floor area of a dwelling and the part of it that is rented out.
class AreaUseProfile {
public:
    // Operation "area_use_profile_create": `totalAreaNotPositive` unless the total is
    // above 0, then `rentalAreaOutOfRange` when the rental area exceeds it. A rental
    // area of 0 is valid.
    static ScalarResult<AreaUseProfile> create(const AreaValue& rentalArea,
                                               const AreaValue& totalArea);

    const AreaValue& totalArea() const { return totalArea_; }
    const AreaValue& rentalArea() const { return rentalArea_; }

    // {"total_area", "rental_area"}
    base::JsonObject toJson() const;

    friend bool operator==(const AreaUseProfile&, const AreaUseProfile&) = default;

private:
    AreaUseProfile(AreaValue totalArea, AreaValue rentalArea)
        : totalArea_(std::move(totalArea)), rentalArea_(std::move(rentalArea)) {}
    AreaValue totalArea_;
    AreaValue rentalArea_;
};

}  // namespace corvel::engine
