#include "corvel_engine/rental_use/rented_night_override.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/version/fingerprint_digest.h"

namespace corvel::engine {

namespace {

constexpr qsizetype kOverrideReasonMaximum = 500;

base::JsonValue overrideOptionalCount(const std::optional<std::int64_t>& count) {
    return count ? base::JsonValue(*count) : base::JsonValue();
}

}  // namespace

RentalUseResult<RentedNightOverride> RentedNightOverride::create(RentedNightOverrideFields fields) {
    const QString operation = QStringLiteral("rented_night_override_create");
    const QString reason = fields.reason.trimmed();
    if (!isStableFinanceId(fields.overrideId)) {
        return std::unexpected(
            RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    }
    if (reason.isEmpty() || reason.size() > kOverrideReasonMaximum) {
        return std::unexpected(RentalUseFailure(RentalUseFailureCode::invalidOverride, operation,
                                                {fields.overrideId}));
    }
    const UniqueRentedNightDerivation& derivation = fields.derivation;
    const std::int64_t days = derivation.denominatorDateCount();
    if (fields.overrideNightCount < 0 || fields.overrideNightCount > days) {
        return std::unexpected(RentalUseFailure(RentalUseFailureCode::overrideOutOfRange, operation,
                                                {fields.overrideId}));
    }
    // The period has at least one day.
    ExactRatio ratio = *ExactRatio::create(fields.overrideNightCount, days);
    const base::JsonObject provenance{
        {QStringLiteral("override_id"), fields.overrideId},
        {QStringLiteral("derivation_source_date_set_hash"), derivation.sourceDateSetHash()},
        {QStringLiteral("derivation_quality"), base::enumText(derivation.quality())},
        {QStringLiteral("derived_night_count"),
         overrideOptionalCount(derivation.derivedUniqueNightCount())},
        {QStringLiteral("override_night_count"), fields.overrideNightCount},
        {QStringLiteral("denominator_date_count"), days},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("author_id"), QStringLiteral("local-user")},
        {QStringLiteral("author_timestamp"), fields.authorTimestamp.toJson()},
        {QStringLiteral("source_stay_ids"), jsonTextList(derivation.sourceStayIds())},
        {QStringLiteral("calculation_version"), derivation.request().calculationVersion().toJson()},
    };
    QString fingerprint = compactJsonDigest(base::JsonValue(provenance));
    return RentedNightOverride(std::make_shared<const Data>(Data{
        .overrideId = std::move(fields.overrideId),
        .derivation = std::move(fields.derivation),
        .overrideNightCount = fields.overrideNightCount,
        .reason = reason,
        .authorTimestamp = std::move(fields.authorTimestamp),
        .exactRatio = std::move(ratio),
        .provenanceFingerprint = std::move(fingerprint),
    }));
}

std::optional<std::int64_t> RentedNightOverride::differenceFromDerived() const {
    const std::optional<std::int64_t>& derived = d_->derivation.derivedUniqueNightCount();
    if (!derived) {
        return std::nullopt;
    }
    return d_->overrideNightCount - *derived;
}

base::JsonObject RentedNightOverride::toJson() const {
    const Data& d = *d_;
    const UniqueRentedNightRequest& request = d.derivation.request();
    const base::JsonObject period = request.servicePeriod().toJson();
    const base::JsonObject scope{{QStringLiteral("kind"), QStringLiteral("property")},
                                 {QStringLiteral("property_id"), request.propertyId()}};
    base::JsonArray warnings{QStringLiteral("rental_use.nights.warning.override_applied")};
    if (request.coverageCompleteness() == StayCoverageCompleteness::incomplete) {
        warnings.append(
            QStringLiteral("rental_use.nights.warning.override_on_insufficient_coverage"));
    }
    const base::JsonArray stayIds = jsonTextList(d.derivation.sourceStayIds());
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("rented-night-override-v1")},
        {QStringLiteral("override_id"), d.overrideId},
        {QStringLiteral("property_id"), request.propertyId()},
        {QStringLiteral("requested_period"), period},
        {QStringLiteral("resolved_period"), period},
        {QStringLiteral("requested_scope"), scope},
        {QStringLiteral("resolved_scope"), scope},
        {QStringLiteral("applicable_basis"), QStringLiteral("rental_use")},
        {QStringLiteral("quality_code"), QStringLiteral("override_applied")},
        {QStringLiteral("derived_quality_code"), base::enumText(d.derivation.quality())},
        {QStringLiteral("derived_night_count"),
         overrideOptionalCount(d.derivation.derivedUniqueNightCount())},
        {QStringLiteral("observed_night_count"), d.derivation.observedUniqueNightCount()},
        {QStringLiteral("override_night_count"), d.overrideNightCount},
        {QStringLiteral("difference_from_derived"), overrideOptionalCount(differenceFromDerived())},
        {QStringLiteral("exact_numerator"), toDecimalText(d.exactRatio.numerator())},
        {QStringLiteral("exact_denominator"), toDecimalText(d.exactRatio.denominator())},
        {QStringLiteral("exact_ratio"), d.exactRatio.toJson()},
        {QStringLiteral("reason"), d.reason},
        {QStringLiteral("author_id"), authorId()},
        {QStringLiteral("author_timestamp"), d.authorTimestamp.toJson()},
        {QStringLiteral("source_stay_ids"), stayIds},
        {QStringLiteral("source_date_set_hash"), d.derivation.sourceDateSetHash()},
        {QStringLiteral("provenance_fingerprint"), d.provenanceFingerprint},
        {QStringLiteral("warning_message_keys"), std::move(warnings)},
        {QStringLiteral("trace"),
         base::JsonObject{
             {QStringLiteral("derivation_request_id"), request.requestId()},
             {QStringLiteral("source_stay_ids"), stayIds},
             {QStringLiteral("derived_value_retained"), true},
             {QStringLiteral("source_date_set_hash"), d.derivation.sourceDateSetHash()},
         }},
        {QStringLiteral("calculation_version"), request.calculationVersion().toJson()},
    };
}

QString RentedNightOverride::toString() const {
    return QStringLiteral("RentedNightOverride(overrideId: ") + d_->overrideId +
           QStringLiteral(", propertyId: ") + d_->derivation.request().propertyId() +
           QLatin1Char(')');
}

}  // namespace corvel::engine
