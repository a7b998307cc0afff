#include "corvel_engine/rental_use/area_use_profile.h"

namespace corvel::engine {

ScalarResult<AreaUseProfile> AreaUseProfile::create(const AreaValue& rentalArea,
                                                    const AreaValue& totalArea) {
    const QString operation = QStringLiteral("area_use_profile_create");
    if (totalArea.squareMetreE8() <= 0) {
        return scalarRejected(ScalarFailureCode::totalAreaNotPositive, operation);
    }
    if (rentalArea.squareMetreE8() > totalArea.squareMetreE8()) {
        return scalarRejected(ScalarFailureCode::rentalAreaOutOfRange, operation);
    }
    return AreaUseProfile(totalArea, rentalArea);
}

base::JsonObject AreaUseProfile::toJson() const {
    return base::JsonObject{
        {QStringLiteral("total_area"), totalArea_.toJson()},
        {QStringLiteral("rental_area"), rentalArea_.toJson()},
    };
}

}  // namespace corvel::engine
