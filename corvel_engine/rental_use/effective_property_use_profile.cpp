#include "corvel_engine/rental_use/effective_property_use_profile.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

RentalUseResult<EffectivePropertyUseProfile> EffectivePropertyUseProfile::create(
    EffectivePropertyUseProfileFields fields) {
    const QString operation = QStringLiteral("effective_property_use_profile_create");
    if (!isStableFinanceId(fields.profileId) || !isStableFinanceId(fields.propertyId) ||
        !isStableFinanceId(fields.sourceRecordId)) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    }
    const AreaValue& total = fields.areaUse.totalArea();
    const AreaValue& rental = fields.areaUse.rentalArea();
    if (fields.authorityRevision < 1 || total.displayUnit() != rental.displayUnit() ||
        total.squareMetreE8() <= 0 || rental.squareMetreE8() < 0 ||
        rental.squareMetreE8() > total.squareMetreE8()) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::invalidProfile, operation, {fields.profileId}));
    }
    return EffectivePropertyUseProfile(std::move(fields));
}

base::JsonObject EffectivePropertyUseProfile::toJson() const {
    return base::JsonObject{
        {QStringLiteral("profile_id"), f_.profileId},
        {QStringLiteral("property_id"), f_.propertyId},
        {QStringLiteral("area_use"), f_.areaUse.toJson()},
        {QStringLiteral("canonical_area_unit"), QStringLiteral("square_metre_e8")},
        {QStringLiteral("display_area_unit"), base::enumText(f_.areaUse.totalArea().displayUnit())},
        {QStringLiteral("entire_dwelling_dedicated_rental"), f_.entireDwellingDedicatedRental},
        {QStringLiteral("effective_range"), f_.effectiveRange.toJson()},
        {QStringLiteral("source_record_id"), f_.sourceRecordId},
        {QStringLiteral("authority_revision"), f_.authorityRevision},
    };
}

}  // namespace corvel::engine
