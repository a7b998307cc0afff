#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/rental_use/building_rental_use_period.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvel::domain {

// The building evidence of a rental-use result: the fingerprint of the building plan and, per
// building period, what the listing's part was reduced to and by which factor.
class BuildingRentalUseProof {
public:
    static constexpr int version = 1;
    static constexpr qsizetype maximumPeriods = 2400;

    BuildingRentalUseProof(QString buildingFingerprint, QList<BuildingRentalUsePeriod> periods)
        : buildingFingerprint_(std::move(buildingFingerprint)), periods_(std::move(periods)) {}

    const QString& buildingFingerprint() const { return buildingFingerprint_; }
    const QList<BuildingRentalUsePeriod>& periods() const { return periods_; }

    base::JsonObject toJson() const;
    QByteArray toJsonText() const;
    static record_json::Read<BuildingRentalUseProof> fromJson(const base::JsonObject& json);

private:
    QString buildingFingerprint_;
    QList<BuildingRentalUsePeriod> periods_;
};

}  // namespace corvel::domain
