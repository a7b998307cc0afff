#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"

#include <QString>

#include <cstdint>

namespace corvel::domain {

// One separately measured space of a building layout; the layout checks it.
class BuildingSpace {
public:
    BuildingSpace(DomainId id, QString name, std::int64_t area)
        : id_(std::move(id)), name_(std::move(name)), area_(area) {}

    const DomainId& id() const { return id_; }
    const QString& name() const { return name_; }
    // Thousandths of the layout's area unit.
    std::int64_t area() const { return area_; }

    base::JsonObject toJson() const;
    static record_json::Read<BuildingSpace> fromJson(const base::JsonObject& json);

private:
    DomainId id_;
    QString name_;
    std::int64_t area_;
};

}  // namespace corvel::domain
