#include "corvel_engine/rental_use/unique_rented_night_derivation.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/version/fingerprint_digest.h"

namespace corvel::engine {

namespace {

base::JsonArray rentedNightIsoDates(const QList<LocalDate>& dates) {
    base::JsonArray array;
    array.reserve(dates.size());
    for (const LocalDate& date : dates) {
        array.append(date.toIso8601String());
    }
    return array;
}

template <class T>
base::JsonArray rentedNightJsonList(const QList<T>& items) {
    base::JsonArray array;
    array.reserve(items.size());
    for (const T& item : items) {
        array.append(item.toJson());
    }
    return array;
}

base::JsonObject rentedNightPropertyScope(const QString& propertyId) {
    return base::JsonObject{{QStringLiteral("kind"), QStringLiteral("property")},
                            {QStringLiteral("property_id"), propertyId}};
}

}  // namespace

base::JsonObject RentedNightDateTrace::toJson() const {
    return base::JsonObject{
        {QStringLiteral("property_local_date"), propertyLocalDate.toIso8601String()},
        {QStringLiteral("contributing_stay_ids"), jsonTextList(contributingStayIds)},
    };
}

base::JsonObject ExcludedStayTrace::toJson() const {
    return base::JsonObject{
        {QStringLiteral("stay_id"), stayId},
        {QStringLiteral("normalized_night_eligibility"),
         base::enumText(normalizedNightEligibility)},
    };
}

QString rentedDateSetHash(const QList<LocalDate>& dates) {
    return compactJsonDigest(base::JsonValue(rentedNightIsoDates(dates)));
}

base::JsonObject UniqueRentedNightDerivation::toJson() const {
    const UniqueRentedNightDerivationFields& f = *f_;
    const UniqueRentedNightRequest& request = f.request;
    const bool complete = request.coverageCompleteness() == StayCoverageCompleteness::complete;
    base::JsonArray warningKeys;
    for (const UniqueRentedNightWarning warning : f.warnings) {
        warningKeys.append(base::enumText(warning));
    }
    const base::JsonObject period = request.servicePeriod().toJson();
    const base::JsonObject scope = rentedNightPropertyScope(request.propertyId());
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("unique-rented-nights-v1")},
        {QStringLiteral("request"), request.toJson()},
        {QStringLiteral("requested_period"), period},
        {QStringLiteral("resolved_period"), period},
        {QStringLiteral("requested_scope"), scope},
        {QStringLiteral("resolved_scope"), scope},
        {QStringLiteral("applicable_basis"), QStringLiteral("rental_use")},
        {QStringLiteral("quality_code"), base::enumText(f.quality)},
        {QStringLiteral("coverage_is_authoritative"), complete},
        {QStringLiteral("coverage_completeness"), base::enumText(request.coverageCompleteness())},
        {QStringLiteral("observed_unique_night_count"), f.observedUniqueNightCount},
        {QStringLiteral("derived_unique_night_count"),
         f.derivedUniqueNightCount ? base::JsonValue(*f.derivedUniqueNightCount)
                                   : base::JsonValue()},
        // The reduced numerator beside the period's day count: the pair other devices write.
        {QStringLiteral("exact_numerator"),
         f.exactRatio ? base::JsonValue(toDecimalText(f.exactRatio->numerator()))
                      : base::JsonValue()},
        {QStringLiteral("exact_denominator"), QString::number(denominatorDateCount())},
        {QStringLiteral("exact_ratio"),
         f.exactRatio ? base::JsonValue(f.exactRatio->toJson()) : base::JsonValue()},
        {QStringLiteral("unique_rented_dates"), rentedNightIsoDates(f.uniqueRentedDates)},
        {QStringLiteral("source_date_set_hash"), f.sourceDateSetHash},
        {QStringLiteral("source_stay_ids"), jsonTextList(f.sourceStayIds)},
        {QStringLiteral("contributing_stay_ids"), jsonTextList(f.contributingStayIds)},
        {QStringLiteral("duplicate_stay_ids"), jsonTextList(f.duplicateStayIds)},
        {QStringLiteral("outside_service_period_stay_ids"),
         jsonTextList(f.outsideServicePeriodStayIds)},
        {QStringLiteral("clipped_stay_ids"), jsonTextList(f.clippedStayIds)},
        {QStringLiteral("overlapping_dates"), rentedNightIsoDates(f.overlappingDates)},
        {QStringLiteral("excluded_stays"), rentedNightJsonList(f.excludedStays)},
        {QStringLiteral("warning_message_keys"), std::move(warningKeys)},
        {QStringLiteral("trace"),
         base::JsonObject{
             {QStringLiteral("request_id"), request.requestId()},
             {QStringLiteral("property_id"), request.propertyId()},
             {QStringLiteral("property_time_zone"), request.propertyTimeZone().toJson()},
             {QStringLiteral("date_contributions"), rentedNightJsonList(f.dateTraces)},
             {QStringLiteral("source_record_count"),
              static_cast<std::int64_t>(f.sourceStayIds.size())},
             {QStringLiteral("excluded_record_count"),
              static_cast<std::int64_t>(f.excludedStays.size())},
         }},
        {QStringLiteral("calculation_version"), request.calculationVersion().toJson()},
    };
}

}  // namespace corvel::engine
