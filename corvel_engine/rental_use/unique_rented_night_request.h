#pragma once

#include "corvel_engine/rental_use/service_period.h"
#include "corvel_engine/time/property_time_zone_context.h"
#include "corvel_engine/time/rental_use_failure.h"
#include "corvel_engine/version/calculation_version.h"

namespace corvel::engine {

// Whether the caller holds every stay of the listing for the period.
enum class StayCoverageCompleteness {
    complete,
    incomplete,
};

inline base::EnumTextTable enumTextTable(StayCoverageCompleteness) {
    static constexpr base::EnumTextEntry texts[]{
        {StayCoverageCompleteness::complete, "complete"},
        {StayCoverageCompleteness::incomplete, "incomplete"},
    };
    return {"StayCoverageCompleteness", texts};
}

struct UniqueRentedNightRequestFields {
    CalculationVersion calculationVersion;
    StayCoverageCompleteness coverageCompleteness;
    QString propertyId;
    PropertyTimeZoneContext propertyTimeZone;
    QString requestId;
    ServicePeriod servicePeriod;
};

// Which listing, period and zone the rented nights are counted for.
class UniqueRentedNightRequest {
public:
    // Operation "unique_rented_night_request_create", no safe ids: `malformedStableId`
    // unless the request id, then the property id, is a stable id; then
    // `calculationVersionMismatch` unless the version is "unique-rented-nights" 1.0.0
    // "rented-nights-v1".
    static RentalUseResult<UniqueRentedNightRequest> create(UniqueRentedNightRequestFields fields);

    const QString& requestId() const { return f_.requestId; }
    const QString& propertyId() const { return f_.propertyId; }
    const ServicePeriod& servicePeriod() const { return f_.servicePeriod; }
    const PropertyTimeZoneContext& propertyTimeZone() const { return f_.propertyTimeZone; }
    StayCoverageCompleteness coverageCompleteness() const { return f_.coverageCompleteness; }
    const CalculationVersion& calculationVersion() const { return f_.calculationVersion; }

    // {"request_id", "property_id", "service_period", "property_time_zone",
    //  "coverage_completeness", "calculation_version"}
    base::JsonObject toJson() const;

private:
    explicit UniqueRentedNightRequest(UniqueRentedNightRequestFields fields)
        : f_(std::move(fields)) {}
    UniqueRentedNightRequestFields f_;
};

}  // namespace corvel::engine
