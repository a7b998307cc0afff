#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/building_cost_review.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/buildings/shared_building_configuration.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace corvel::domain {

// A building cost review frozen with the configuration it was checked against, the private
// part and the fingerprint of the plan computed from both, so a later reader can recompute.
class BuildingCostSnapshot {
public:
    static constexpr int schemaVersion = 1;

    BuildingCostSnapshot(BuildingCostReview review, SharedBuildingConfiguration configuration,
                         std::int64_t excludedMinor, QString calculationFingerprint)
        : review_(std::move(review)),
          configuration_(std::move(configuration)),
          excludedMinor_(excludedMinor),
          calculationFingerprint_(std::move(calculationFingerprint)) {}

    const BuildingCostReview& review() const { return review_; }
    const SharedBuildingConfiguration& configuration() const { return configuration_; }
    std::int64_t excludedMinor() const { return excludedMinor_; }
    const QString& calculationFingerprint() const { return calculationFingerprint_; }

    base::JsonObject toJson() const;
    QByteArray toJsonText() const;
    // Checks "schema_version" before anything nested is read.
    static record_json::Read<BuildingCostSnapshot> fromJson(const base::JsonObject& json);

private:
    BuildingCostReview review_;
    SharedBuildingConfiguration configuration_;
    std::int64_t excludedMinor_;
    QString calculationFingerprint_;
};

}  // namespace corvel::domain
