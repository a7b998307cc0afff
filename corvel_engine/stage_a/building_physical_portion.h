#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/scalars/area_value.h"

#include <QString>

namespace corvel::engine {

// One separately measured part of a building layout; the area basis checks it.
class BuildingPhysicalPortion {
public:
    BuildingPhysicalPortion(QString id, AreaValue area)
        : id_(std::move(id)), area_(std::move(area)) {}

    const QString& id() const { return id_; }
    const AreaValue& area() const { return area_; }

    // {"id", "area": area object}
    base::JsonObject toJson() const;

    friend bool operator==(const BuildingPhysicalPortion&,
                           const BuildingPhysicalPortion&) = default;

private:
    QString id_;
    AreaValue area_;
};

}  // namespace corvel::engine
