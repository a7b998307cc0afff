#pragma once

#include "corvel_engine/scalars/exact_ratio.h"

#include <QString>

namespace corvel::engine {

// The exact share of the whole that one property takes in a percentage split.
// Checked by the request that holds it.
class StageAPercentageInput {
public:
    StageAPercentageInput(QString propertyId, ExactRatio exactRatio)
        : propertyId_(std::move(propertyId)), exactRatio_(std::move(exactRatio)) {}

    const QString& propertyId() const { return propertyId_; }
    const ExactRatio& exactRatio() const { return exactRatio_; }

    // {"property_id", "exact_ratio": {"numerator", "denominator"}}
    base::JsonObject toJson() const {
        return base::JsonObject{
            {QStringLiteral("property_id"), propertyId_},
            {QStringLiteral("exact_ratio"), exactRatio_.toJson()},
        };
    }

    friend bool operator==(const StageAPercentageInput&, const StageAPercentageInput&) = default;

private:
    QString propertyId_;
    ExactRatio exactRatio_;
};

}  // namespace corvel::engine
