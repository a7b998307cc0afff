#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"

#include <QList>

namespace corvel::domain {

// The spaces rented out through one listing. The space ids are held sorted.
class BuildingPropertyMapping {
public:
    BuildingPropertyMapping(DomainId propertyId, QList<DomainId> spaces);

    const DomainId& propertyId() const { return propertyId_; }
    const QList<DomainId>& spaces() const { return spaces_; }

    base::JsonObject toJson() const;
    static record_json::Read<BuildingPropertyMapping> fromJson(const base::JsonObject& json);

private:
    DomainId propertyId_;
    QList<DomainId> spaces_;
};

// Reads a list of id texts; anything but a list of canonical ids fails.
record_json::Read<QList<DomainId>> readIdList(const base::JsonObject& json, const QString& key);
base::JsonArray idListJson(const QList<DomainId>& ids);

}  // namespace corvel::domain
