#include "corvel_engine/rental_use/property_use_resolution.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

namespace {

base::JsonArray profileIsoDates(const QList<LocalDate>& dates) {
    base::JsonArray array;
    array.reserve(dates.size());
    for (const LocalDate& date : dates) {
        array.append(date.toIso8601String());
    }
    return array;
}

}  // namespace

QString messageKey(PropertyUseReviewCode code) {
    switch (code) {
        case PropertyUseReviewCode::profileGap:
            return QStringLiteral("rental_use.profile_review.gap");
        case PropertyUseReviewCode::profileOverlap:
            return QStringLiteral("rental_use.profile_review.overlap");
        case PropertyUseReviewCode::profileBoundary:
            break;
    }
    return QStringLiteral("rental_use.profile_review.boundary");
}

std::optional<ExactRatio> PropertyUseResolution::areaRatio() const {
    if (!f_->effectiveProfile) {
        return std::nullopt;
    }
    const AreaUseProfile& areas = f_->effectiveProfile->areaUse();
    ScalarResult<ExactRatio> ratio =
        ExactRatio::create(areas.rentalArea().squareMetreE8(), areas.totalArea().squareMetreE8());
    return ratio ? std::optional<ExactRatio>(std::move(*ratio)) : std::nullopt;
}

base::JsonObject PropertyUseResolution::toJson() const {
    const PropertyUseResolutionFields& f = *f_;
    const bool resolved = f.status == PropertyUseResolutionStatus::resolved;
    const std::optional<ExactRatio> ratio = areaRatio();
    base::JsonArray codes;
    base::JsonArray warnings;
    for (const PropertyUseReviewCode code : f.reviewCodes) {
        codes.append(base::enumText(code));
        warnings.append(messageKey(code));
    }
    if (f.effectiveProfile && f.effectiveProfile->entireDwellingDedicatedRental()) {
        warnings.append(dedicatedRentalWarningKey());
    }
    const base::JsonObject period = f.request.servicePeriod().toJson();
    const base::JsonObject scope{{QStringLiteral("kind"), QStringLiteral("property")},
                                 {QStringLiteral("property_id"), f.request.propertyId()}};
    const auto ratioPart = [&ratio](bool numerator) {
        if (!ratio) {
            return base::JsonValue();
        }
        return base::JsonValue(
            toDecimalText(numerator ? ratio->numerator() : ratio->denominator()));
    };
    base::JsonArray sourceRecordIds;
    if (f.effectiveProfile) {
        sourceRecordIds.append(f.effectiveProfile->sourceRecordId());
    }
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("property-use-resolution-v1")},
        {QStringLiteral("request"), f.request.toJson()},
        {QStringLiteral("requested_period"), period},
        {QStringLiteral("resolved_period"), period},
        {QStringLiteral("requested_scope"), scope},
        {QStringLiteral("resolved_scope"), scope},
        {QStringLiteral("applicable_basis"), QStringLiteral("rental_use")},
        {QStringLiteral("status"), base::enumText(f.status)},
        {QStringLiteral("quality_code"),
         resolved ? QStringLiteral("complete") : QStringLiteral("profile_gap_or_boundary")},
        {QStringLiteral("may_use_area_method"), resolved},
        {QStringLiteral("effective_profile"),
         f.effectiveProfile ? base::JsonValue(f.effectiveProfile->toJson()) : base::JsonValue()},
        {QStringLiteral("area_ratio"),
         ratio ? base::JsonValue(ratio->toJson()) : base::JsonValue()},
        {QStringLiteral("exact_numerator"), ratioPart(true)},
        {QStringLiteral("exact_denominator"), ratioPart(false)},
        {QStringLiteral("considered_profile_ids"), jsonTextList(f.consideredProfileIds)},
        {QStringLiteral("ignored_profile_ids"), jsonTextList(f.ignoredProfileIds)},
        {QStringLiteral("review_codes"), std::move(codes)},
        {QStringLiteral("warning_message_keys"), std::move(warnings)},
        {QStringLiteral("gap_dates"), profileIsoDates(f.gapDates)},
        {QStringLiteral("overlap_dates"), profileIsoDates(f.overlapDates)},
        {QStringLiteral("boundary_dates"), profileIsoDates(f.boundaryDates)},
        {QStringLiteral("trace"),
         base::JsonObject{
             {QStringLiteral("request_id"), f.request.requestId()},
             {QStringLiteral("property_id"), f.request.propertyId()},
             {QStringLiteral("profile_ids"), jsonTextList(f.consideredProfileIds)},
             {QStringLiteral("source_record_ids"), std::move(sourceRecordIds)},
             {QStringLiteral("resolution_reason"),
              resolved ? QStringLiteral("one_profile_covers_complete_service_period")
                       : QStringLiteral("profile_review_required")},
         }},
        {QStringLiteral("calculation_version"), f.request.calculationVersion().toJson()},
    };
}

}  // namespace corvel::engine
