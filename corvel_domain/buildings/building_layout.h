#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/area_unit.h"
#include "corvel_domain/buildings/building_property_mapping.h"
#include "corvel_domain/buildings/building_space.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"

#include <QList>

#include <cstdint>

namespace corvel::domain {

// One dated layout of a shared building: its whole area, its spaces and which listings rent
// which spaces. Spaces and mappings are held sorted by id.
class BuildingLayout {
public:
    static constexpr qsizetype maximumSpaces = 256;
    static constexpr qsizetype maximumMappings = 256;
    static constexpr qsizetype maximumSpaceNameLength = 120;

    // Fails with the format error "building_layout_invalid" when any layout rule fails.
    static record_json::Read<BuildingLayout> create(DomainId id, int revision,
                                                    LocalDate effectiveFrom, bool enabled,
                                                    std::int64_t wholeArea, AreaUnit areaUnit,
                                                    QList<BuildingSpace> spaces,
                                                    QList<BuildingPropertyMapping> mappings,
                                                    bool physicalAreasReviewed);

    const DomainId& id() const { return id_; }
    int revision() const { return revision_; }
    const LocalDate& effectiveFrom() const { return effectiveFrom_; }
    bool enabled() const { return enabled_; }
    std::int64_t wholeArea() const { return wholeArea_; }
    AreaUnit areaUnit() const { return areaUnit_; }
    const QList<BuildingSpace>& spaces() const { return spaces_; }
    const QList<BuildingPropertyMapping>& mappings() const { return mappings_; }
    bool physicalAreasReviewed() const { return physicalAreasReviewed_; }

    base::JsonObject toJson() const;
    static record_json::Read<BuildingLayout> fromJson(const base::JsonObject& json);

private:
    BuildingLayout(DomainId id, int revision, LocalDate effectiveFrom, bool enabled,
                   std::int64_t wholeArea, AreaUnit areaUnit, QList<BuildingSpace> spaces,
                   QList<BuildingPropertyMapping> mappings, bool physicalAreasReviewed);
    bool isValid() const;

    DomainId id_;
    int revision_;
    LocalDate effectiveFrom_;
    bool enabled_;
    std::int64_t wholeArea_;
    AreaUnit areaUnit_;
    QList<BuildingSpace> spaces_;
    QList<BuildingPropertyMapping> mappings_;
    bool physicalAreasReviewed_;
};

}  // namespace corvel::domain
