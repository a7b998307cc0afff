#include "corvel_engine/time/normalized_stay_night_input.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

RentalUseResult<NormalizedStayNightInput> NormalizedStayNightInput::create(
    const QString& stayId, const QString& propertyId, NormalizedNightEligibility eligibility,
    const StayNightRange& nightRange, const QString& sourceRecordId,
    std::int64_t authorityRevision) {
    const QString operation = QStringLiteral("normalized_stay_night_input_create");
    if (!isStableFinanceId(stayId) || !isStableFinanceId(propertyId) ||
        !isStableFinanceId(sourceRecordId)) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    }
    if (authorityRevision < 1) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::invalidStayInput, operation, {stayId}));
    }
    return NormalizedStayNightInput(stayId, propertyId, eligibility, nightRange, sourceRecordId,
                                    authorityRevision);
}

base::JsonObject NormalizedStayNightInput::toJson() const {
    return base::JsonObject{
        {QStringLiteral("stay_id"), stayId_},
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("normalized_night_eligibility"), base::enumText(eligibility_)},
        {QStringLiteral("night_range"), nightRange_.toJson()},
        {QStringLiteral("source_record_id"), sourceRecordId_},
        {QStringLiteral("authority_revision"), authorityRevision_},
    };
}

}  // namespace corvel::engine
