#include "corvel_domain/buildings/building_cost_snapshot.h"

namespace corvel::domain {

using namespace record_json;

base::JsonObject BuildingCostSnapshot::toJson() const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), schemaVersion},
        {QStringLiteral("review"), review_.toJson()},
        {QStringLiteral("configuration"), configuration_.toJson()},
        {QStringLiteral("excluded_minor"), decimalText(excludedMinor_)},
        {QStringLiteral("calculation_fingerprint"), calculationFingerprint_},
    };
}

QByteArray BuildingCostSnapshot::toJsonText() const {
    return base::writeCompactJson(toJson());
}

Read<BuildingCostSnapshot> BuildingCostSnapshot::fromJson(const base::JsonObject& json) {
    if (json.value(QStringLiteral("schema_version")) != base::JsonValue(schemaVersion)) {
        return std::unexpected(
            DomainError::format(QStringLiteral("building_cost_version_invalid")));
    }
    CORVEL_READ(reviewJson, requireObject(json, QStringLiteral("review")));
    CORVEL_READ(configurationJson, requireObject(json, QStringLiteral("configuration")));
    CORVEL_READ(excludedMinor, requireDecimalText(json, QStringLiteral("excluded_minor")));
    CORVEL_READ(fingerprint, requireText(json, QStringLiteral("calculation_fingerprint")));
    CORVEL_READ(review, BuildingCostReview::fromJson(*reviewJson));
    CORVEL_READ(configuration, SharedBuildingConfiguration::fromJson(*configurationJson));
    return BuildingCostSnapshot(std::move(review), std::move(configuration), excludedMinor,
                                std::move(fingerprint));
}

}  // namespace corvel::domain
