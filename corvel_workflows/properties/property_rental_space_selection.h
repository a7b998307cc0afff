#pragma once

#include <cstdint>

namespace corvel::workflows {

enum class PropertyRentalSpace { entireProperty, partialProperty };

// The rental space of a listing as the editor sends it: the whole dwelling or a part of it,
// with both areas in thousandths of a square foot.
struct PropertyRentalSpaceSelection {
    PropertyRentalSpace kind = PropertyRentalSpace::entireProperty;
    std::int64_t totalAreaMilliunits = 0;
    std::int64_t rentedAreaMilliunits = 0;
};

}  // namespace corvel::workflows
