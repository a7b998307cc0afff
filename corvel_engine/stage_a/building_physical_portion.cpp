#include "corvel_engine/stage_a/building_physical_portion.h"

namespace corvel::engine {

base::JsonObject BuildingPhysicalPortion::toJson() const {
    return base::JsonObject{
        {QStringLiteral("id"), id_},
        {QStringLiteral("area"), area_.toJson()},
    };
}

}  // namespace corvel::engine
