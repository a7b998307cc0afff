#include "corvel_domain/buildings/building_property_mapping.h"

#include <algorithm>

namespace corvel::domain {

using namespace record_json;

BuildingPropertyMapping::BuildingPropertyMapping(DomainId propertyId, QList<DomainId> spaces)
    : propertyId_(std::move(propertyId)), spaces_(std::move(spaces)) {
    std::sort(spaces_.begin(), spaces_.end());
}

base::JsonObject BuildingPropertyMapping::toJson() const {
    return base::JsonObject{
        {QStringLiteral("property_id"), propertyId_.text()},
        {QStringLiteral("spaces"), idListJson(spaces_)},
    };
}

Read<BuildingPropertyMapping> BuildingPropertyMapping::fromJson(const base::JsonObject& json) {
    CORVEL_READ(propertyId, requireId(json, QStringLiteral("property_id")));
    CORVEL_READ(spaces, readIdList(json, QStringLiteral("spaces")));
    return BuildingPropertyMapping(std::move(propertyId), std::move(spaces));
}

Read<QList<DomainId>> readIdList(const base::JsonObject& json, const QString& key) {
    CORVEL_READ(array, requireArray(json, key));
    QList<DomainId> ids;
    ids.reserve(array->size());
    for (const base::JsonValue& entry : *array) {
        const QString* text = entry.toString();
        if (text == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(id, DomainId::parse(*text));
        ids.append(std::move(id));
    }
    return ids;
}

base::JsonArray idListJson(const QList<DomainId>& ids) {
    base::JsonArray array;
    array.reserve(ids.size());
    for (const DomainId& id : ids) {
        array.append(id.text());
    }
    return array;
}

}  // namespace corvel::domain
