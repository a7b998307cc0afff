#include "corvel_domain/buildings/building_space.h"

namespace corvel::domain {

using namespace record_json;

base::JsonObject BuildingSpace::toJson() const {
    return base::JsonObject{
        {QStringLiteral("id"), id_.text()},
        {QStringLiteral("name"), name_},
        {QStringLiteral("area"), decimalText(area_)},
    };
}

Read<BuildingSpace> BuildingSpace::fromJson(const base::JsonObject& json) {
    CORVEL_READ(id, requireId(json, QStringLiteral("id")));
    CORVEL_READ(name, requireText(json, QStringLiteral("name")));
    CORVEL_READ(area, requireDecimalText(json, QStringLiteral("area")));
    return BuildingSpace(std::move(id), std::move(name), area);
}

}  // namespace corvel::domain
