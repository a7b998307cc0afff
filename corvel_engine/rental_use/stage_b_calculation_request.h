#pragma once

#include "corvel_engine/rental_use/confirmed_stage_b_percentage.h"
#include "corvel_engine/rental_use/property_use_resolution.h"
#include "corvel_engine/rental_use/rented_night_override.h"
#include "corvel_engine/rental_use/stage_b_method_confirmation.h"
#include "corvel_engine/rental_use/stage_b_source_amount.h"

#include <QByteArray>

namespace corvel::engine {

struct StageBCalculationRequestFields {
    CalculationVersion calculationVersion;
    StageBMethod method;
    StageBMethodConfirmation methodConfirmation;
    QString requestId;
    StageBSourceAmount source;
    std::optional<UniqueRentedNightDerivation> nightDerivation = std::nullopt;
    std::optional<RentedNightOverride> nightOverride = std::nullopt;
    std::optional<ConfirmedStageBPercentage> percentage = std::nullopt;
    std::optional<PropertyUseResolution> propertyUseResolution = std::nullopt;
    std::optional<ServicePeriod> servicePeriod = std::nullopt;
};

// Everything one rental-use share is computed from. Inputs the method does not use
// are refused; inputs it needs may be missing, and the calculation then says so.
class StageBCalculationRequest {
public:
    // The first failing check wins: `malformedStableId` (request id);
    // `methodNotConfirmed` (method differs from the confirmation's);
    // `calculationVersionMismatch` (not "stage-b-rental-use" 1.0.0 "rental-use-v1");
    // `conflictingNightInputs` (a derivation and an override); for a source whose
    // building area is already applied, `periodMismatch` unless the service period is
    // the basis's cost period and `unexpectedMethodInput` for a use resolution;
    // `propertyMismatch` (resolution, then night input, of another listing);
    // `periodMismatch` (resolution, then night input, of another period or with no
    // period given); `unexpectedMethodInput` (an input the method does not use).
    static StageBResult<StageBCalculationRequest> create(StageBCalculationRequestFields fields);

    const QString& requestId() const { return f_->requestId; }
    const StageBSourceAmount& source() const { return f_->source; }
    StageBMethod method() const { return f_->method; }
    const StageBMethodConfirmation& methodConfirmation() const { return f_->methodConfirmation; }
    const std::optional<ServicePeriod>& servicePeriod() const { return f_->servicePeriod; }
    const std::optional<PropertyUseResolution>& propertyUseResolution() const {
        return f_->propertyUseResolution;
    }
    const std::optional<UniqueRentedNightDerivation>& nightDerivation() const {
        return f_->nightDerivation;
    }
    const std::optional<RentedNightOverride>& nightOverride() const { return f_->nightOverride; }
    const std::optional<ConfirmedStageBPercentage>& percentage() const { return f_->percentage; }
    const CalculationVersion& calculationVersion() const { return f_->calculationVersion; }

    // The override's derivation when an override is given, else the derivation.
    const UniqueRentedNightDerivation* nightInput() const;

    // {"request_id", "source", "method", "method_confirmation", "service_period",
    //  "property_use_resolution", "night_derivation", "night_override", "percentage",
    //  "calculation_version"}; absent values are null.
    base::JsonObject toJson() const;
    // The compact text of toJson: what the result id is taken over.
    QByteArray toCanonicalJson() const;

private:
    explicit StageBCalculationRequest(std::shared_ptr<const StageBCalculationRequestFields> fields)
        : f_(std::move(fields)) {}
    std::shared_ptr<const StageBCalculationRequestFields> f_;
};

}  // namespace corvel::engine
