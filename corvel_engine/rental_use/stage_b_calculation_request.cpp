#include "corvel_engine/rental_use/stage_b_calculation_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/rental_use/rental_use_versions.h"
#include "corvel_engine/stage_a/building_area_basis.h"

namespace corvel::engine {

namespace {

struct StageBAllowedInputs {
    bool resolution;
    bool nights;
    std::optional<StageBPercentageKind> percentage;
};

StageBAllowedInputs allowedStageBInputs(StageBMethod method) {
    switch (method) {
        case StageBMethod::noReduction100Percent:
            return {false, false, std::nullopt};
        case StageBMethod::areaRatio:
            return {true, false, std::nullopt};
        case StageBMethod::rentedNightRatio:
            return {false, true, std::nullopt};
        case StageBMethod::areaTimesNight:
            return {true, true, std::nullopt};
        case StageBMethod::customPercentage:
            return {false, false, StageBPercentageKind::custom};
        case StageBMethod::professionalPercentage:
            break;
    }
    return {false, false, StageBPercentageKind::professional};
}

template <class T>
base::JsonValue stageBOptionalJson(const std::optional<T>& value) {
    return value ? base::JsonValue(value->toJson()) : base::JsonValue();
}

}  // namespace

StageBResult<StageBCalculationRequest> StageBCalculationRequest::create(
    StageBCalculationRequestFields fields) {
    if (!isStableFinanceId(fields.requestId)) {
        return stageBRejected(StageBFailureCode::malformedStableId);
    }
    if (fields.method != fields.methodConfirmation.method()) {
        return stageBRejected(StageBFailureCode::methodNotConfirmed);
    }
    if (fields.calculationVersion != stageBRentalUseVersion()) {
        return stageBRejected(StageBFailureCode::calculationVersionMismatch);
    }
    if (fields.nightDerivation && fields.nightOverride) {
        return stageBRejected(StageBFailureCode::conflictingNightInputs);
    }
    const std::optional<ServicePeriod>& period = fields.servicePeriod;
    if (const BuildingAreaBasis* basis = fields.source.buildingAreaAlreadyApplied()) {
        if (!period || *period != basis->costPeriod()) {
            return stageBRejected(StageBFailureCode::periodMismatch);
        }
        if (fields.propertyUseResolution) {
            return stageBRejected(StageBFailureCode::unexpectedMethodInput);
        }
    }
    const UniqueRentedNightDerivation* nights = fields.nightOverride
                                                    ? &fields.nightOverride->derivation()
                                                : fields.nightDerivation ? &*fields.nightDerivation
                                                                         : nullptr;
    const std::optional<PropertyUseResolution>& resolution = fields.propertyUseResolution;
    const QString& propertyId = fields.source.propertyId();
    if ((resolution && resolution->request().propertyId() != propertyId) ||
        (nights && nights->request().propertyId() != propertyId)) {
        return stageBRejected(StageBFailureCode::propertyMismatch);
    }
    // A request without a period matches no input's period.
    if ((resolution && (!period || resolution->request().servicePeriod() != *period)) ||
        (nights && (!period || nights->request().servicePeriod() != *period))) {
        return stageBRejected(StageBFailureCode::periodMismatch);
    }
    const StageBAllowedInputs allowed = allowedStageBInputs(fields.method);
    if ((resolution && !allowed.resolution) || (nights && !allowed.nights) ||
        (fields.percentage && fields.percentage->kind() != allowed.percentage)) {
        return stageBRejected(StageBFailureCode::unexpectedMethodInput);
    }
    return StageBCalculationRequest(
        std::make_shared<const StageBCalculationRequestFields>(std::move(fields)));
}

const UniqueRentedNightDerivation* StageBCalculationRequest::nightInput() const {
    if (f_->nightOverride) {
        return &f_->nightOverride->derivation();
    }
    return f_->nightDerivation ? &*f_->nightDerivation : nullptr;
}

base::JsonObject StageBCalculationRequest::toJson() const {
    const StageBCalculationRequestFields& f = *f_;
    return base::JsonObject{
        {QStringLiteral("request_id"), f.requestId},
        {QStringLiteral("source"), f.source.toJson()},
        {QStringLiteral("method"), base::enumText(f.method)},
        {QStringLiteral("method_confirmation"), f.methodConfirmation.toJson()},
        {QStringLiteral("service_period"), stageBOptionalJson(f.servicePeriod)},
        {QStringLiteral("property_use_resolution"), stageBOptionalJson(f.propertyUseResolution)},
        {QStringLiteral("night_derivation"), stageBOptionalJson(f.nightDerivation)},
        {QStringLiteral("night_override"), stageBOptionalJson(f.nightOverride)},
        {QStringLiteral("percentage"), stageBOptionalJson(f.percentage)},
        {QStringLiteral("calculation_version"), f.calculationVersion.toJson()},
    };
}

QByteArray StageBCalculationRequest::toCanonicalJson() const {
    return base::writeCompactJson(base::JsonValue(toJson()));
}

}  // namespace corvel::engine
