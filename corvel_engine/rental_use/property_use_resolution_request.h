#pragma once

#include "corvel_engine/rental_use/service_period.h"
#include "corvel_engine/time/rental_use_failure.h"
#include "corvel_engine/version/calculation_version.h"

namespace corvel::engine {

struct PropertyUseResolutionRequestFields {
    CalculationVersion calculationVersion;
    QString propertyId;
    QString requestId;
    ServicePeriod servicePeriod;
};

// Which listing and period a use profile is resolved for.
class PropertyUseResolutionRequest {
public:
    // Operation "property_use_resolution_request_create", no safe ids:
    // `malformedStableId` unless the request id, then the property id, is a stable id;
    // `calculationVersionMismatch` unless the version is "stage-b-rental-use" 1.0.0
    // "rental-use-v1".
    static RentalUseResult<PropertyUseResolutionRequest> create(
        PropertyUseResolutionRequestFields fields);

    const QString& requestId() const { return f_.requestId; }
    const QString& propertyId() const { return f_.propertyId; }
    const ServicePeriod& servicePeriod() const { return f_.servicePeriod; }
    const CalculationVersion& calculationVersion() const { return f_.calculationVersion; }

    // {"request_id", "property_id", "service_period", "calculation_version"}
    base::JsonObject toJson() const;

private:
    explicit PropertyUseResolutionRequest(PropertyUseResolutionRequestFields fields)
        : f_(std::move(fields)) {}
    PropertyUseResolutionRequestFields f_;
};

}  // namespace corvel::engine
