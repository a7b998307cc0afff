#include "corvel_domain/buildings/building_layout.h"

#include <QSet>

#include "corvel_base/numbers/big_integer.h"

#include <algorithm>
#include <limits>

namespace corvel::domain {

using namespace record_json;

BuildingLayout::BuildingLayout(DomainId id, int revision, LocalDate effectiveFrom, bool enabled,
                               std::int64_t wholeArea, AreaUnit areaUnit,
                               QList<BuildingSpace> spaces, QList<BuildingPropertyMapping> mappings,
                               bool physicalAreasReviewed)
    : id_(std::move(id)),
      revision_(revision),
      effectiveFrom_(std::move(effectiveFrom)),
      enabled_(enabled),
      wholeArea_(wholeArea),
      areaUnit_(areaUnit),
      spaces_(std::move(spaces)),
      mappings_(std::move(mappings)),
      physicalAreasReviewed_(physicalAreasReviewed) {
    std::sort(spaces_.begin(), spaces_.end(),
              [](const BuildingSpace& a, const BuildingSpace& b) { return a.id() < b.id(); });
    std::sort(mappings_.begin(), mappings_.end(),
              [](const BuildingPropertyMapping& a, const BuildingPropertyMapping& b) {
                  return a.propertyId() < b.propertyId();
              });
}

Read<BuildingLayout> BuildingLayout::create(DomainId id, int revision, LocalDate effectiveFrom,
                                            bool enabled, std::int64_t wholeArea, AreaUnit areaUnit,
                                            QList<BuildingSpace> spaces,
                                            QList<BuildingPropertyMapping> mappings,
                                            bool physicalAreasReviewed) {
    BuildingLayout layout(std::move(id), revision, std::move(effectiveFrom), enabled, wholeArea,
                          areaUnit, std::move(spaces), std::move(mappings), physicalAreasReviewed);
    if (!layout.isValid()) {
        return std::unexpected(DomainError::format(QStringLiteral("building_layout_invalid")));
    }
    return layout;
}

bool BuildingLayout::isValid() const {
    if (revision_ < 1 || !physicalAreasReviewed_ || wholeArea_ <= 0) {
        return false;
    }
    if (spaces_.isEmpty() || spaces_.size() > maximumSpaces) {
        return false;
    }
    QSet<DomainId> spaceIds;
    base::BigInteger total = 0;
    for (const BuildingSpace& space : spaces_) {
        spaceIds.insert(space.id());
        total += static_cast<long>(space.area());
    }
    if (spaceIds.size() != spaces_.size() || total > static_cast<long>(wholeArea_)) {
        return false;
    }
    for (const BuildingSpace& space : spaces_) {
        if (space.area() <= 0 || space.name().trimmed().isEmpty() ||
            space.name().size() > maximumSpaceNameLength) {
            return false;
        }
    }
    if (mappings_.isEmpty() || mappings_.size() > maximumMappings) {
        return false;
    }
    QSet<DomainId> propertyIds;
    for (const BuildingPropertyMapping& mapping : mappings_) {
        propertyIds.insert(mapping.propertyId());
        if (mapping.spaces().isEmpty()) {
            return false;
        }
        QSet<DomainId> named;
        for (const DomainId& spaceId : mapping.spaces()) {
            named.insert(spaceId);
            if (!spaceIds.contains(spaceId)) {
                return false;
            }
        }
        if (named.size() != mapping.spaces().size()) {
            return false;
        }
    }
    return propertyIds.size() == mappings_.size();
}

base::JsonObject BuildingLayout::toJson() const {
    base::JsonArray spaces;
    for (const BuildingSpace& space : spaces_) {
        spaces.append(space.toJson());
    }
    base::JsonArray mappings;
    for (const BuildingPropertyMapping& mapping : mappings_) {
        mappings.append(mapping.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("id"), id_.text()},
        {QStringLiteral("revision"), revision_},
        {QStringLiteral("effective_from"), effectiveFrom_.text()},
        {QStringLiteral("enabled"), enabled_},
        {QStringLiteral("whole_area"), decimalText(wholeArea_)},
        {QStringLiteral("area_unit"), base::enumText(areaUnit_)},
        {QStringLiteral("spaces"), spaces},
        {QStringLiteral("mappings"), mappings},
        {QStringLiteral("physical_areas_reviewed"), physicalAreasReviewed_},
    };
}

Read<BuildingLayout> BuildingLayout::fromJson(const base::JsonObject& json) {
    CORVEL_READ(id, requireId(json, QStringLiteral("id")));
    CORVEL_READ(revision, requireInteger(json, QStringLiteral("revision")));
    CORVEL_READ(effectiveFrom, requireDate(json, QStringLiteral("effective_from")));
    CORVEL_READ(enabled, requireBool(json, QStringLiteral("enabled")));
    CORVEL_READ(wholeArea, requireDecimalText(json, QStringLiteral("whole_area")));
    CORVEL_READ(areaUnit, requireEnum<AreaUnit>(json, QStringLiteral("area_unit")));
    CORVEL_READ(spaceArray, requireArray(json, QStringLiteral("spaces")));
    CORVEL_READ(mappingArray, requireArray(json, QStringLiteral("mappings")));
    CORVEL_READ(reviewed, requireBool(json, QStringLiteral("physical_areas_reviewed")));
    QList<BuildingSpace> spaces;
    for (const base::JsonValue& entry : *spaceArray) {
        if (entry.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(space, BuildingSpace::fromJson(*entry.toObject()));
        spaces.append(std::move(space));
    }
    QList<BuildingPropertyMapping> mappings;
    for (const base::JsonValue& entry : *mappingArray) {
        if (entry.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(mapping, BuildingPropertyMapping::fromJson(*entry.toObject()));
        mappings.append(std::move(mapping));
    }
    // A revision beyond int cannot be a position in any history.
    if (revision < std::numeric_limits<int>::min() || revision > std::numeric_limits<int>::max()) {
        return std::unexpected(DomainError::format(QStringLiteral("building_layout_invalid")));
    }
    return create(std::move(id), static_cast<int>(revision), std::move(effectiveFrom), enabled,
                  wholeArea, areaUnit, std::move(spaces), std::move(mappings), reviewed);
}

}  // namespace corvel::domain
