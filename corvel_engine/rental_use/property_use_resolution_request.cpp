#include "corvel_engine/rental_use/property_use_resolution_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/rental_use/rental_use_versions.h"

namespace corvel::engine {

RentalUseResult<PropertyUseResolutionRequest> PropertyUseResolutionRequest::create(
    PropertyUseResolutionRequestFields fields) {
    const QString operation = QStringLiteral("property_use_resolution_request_create");
    if (!isStableFinanceId(fields.requestId) || !isStableFinanceId(fields.propertyId)) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    }
    if (fields.calculationVersion != stageBRentalUseVersion()) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::calculationVersionMismatch, operation));
    }
    return PropertyUseResolutionRequest(std::move(fields));
}

base::JsonObject PropertyUseResolutionRequest::toJson() const {
    return base::JsonObject{
        {QStringLiteral("request_id"), f_.requestId},
        {QStringLiteral("property_id"), f_.propertyId},
        {QStringLiteral("service_period"), f_.servicePeriod.toJson()},
        {QStringLiteral("calculation_version"), f_.calculationVersion.toJson()},
    };
}

}  // namespace corvel::engine
