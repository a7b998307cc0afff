#pragma once

#include "corvel_base/json/json.h"

#include <QString>

#include <cstdint>

namespace corvel::engine {

// One property of a frozen target with its stable position. Checked by the
// snapshot that holds it, not here.
class StageATargetProperty {
public:
    StageATargetProperty(QString propertyId, std::int64_t position)
        : propertyId_(std::move(propertyId)), position_(position) {}

    const QString& propertyId() const { return propertyId_; }
    std::int64_t position() const { return position_; }

    // {"property_id", "position": number}
    base::JsonObject toJson() const {
        return base::JsonObject{
            {QStringLiteral("property_id"), propertyId_},
            {QStringLiteral("position"), position_},
        };
    }

    friend bool operator==(const StageATargetProperty&, const StageATargetProperty&) = default;

private:
    QString propertyId_;
    std::int64_t position_;
};

}  // namespace corvel::engine
