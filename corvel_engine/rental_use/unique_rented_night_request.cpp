#include "corvel_engine/rental_use/unique_rented_night_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/rental_use/rental_use_versions.h"

namespace corvel::engine {

RentalUseResult<UniqueRentedNightRequest> UniqueRentedNightRequest::create(
    UniqueRentedNightRequestFields fields) {
    const QString operation = QStringLiteral("unique_rented_night_request_create");
    if (!isStableFinanceId(fields.requestId) || !isStableFinanceId(fields.propertyId)) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    }
    if (fields.calculationVersion != uniqueRentedNightsVersion()) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::calculationVersionMismatch, operation));
    }
    return UniqueRentedNightRequest(std::move(fields));
}

base::JsonObject UniqueRentedNightRequest::toJson() const {
    return base::JsonObject{
        {QStringLiteral("request_id"), f_.requestId},
        {QStringLiteral("property_id"), f_.propertyId},
        {QStringLiteral("service_period"), f_.servicePeriod.toJson()},
        {QStringLiteral("property_time_zone"), f_.propertyTimeZone.toJson()},
        {QStringLiteral("coverage_completeness"), base::enumText(f_.coverageCompleteness)},
        {QStringLiteral("calculation_version"), f_.calculationVersion.toJson()},
    };
}

}  // namespace corvel::engine
