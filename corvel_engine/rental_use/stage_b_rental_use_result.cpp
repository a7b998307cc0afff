#include "corvel_engine/rental_use/stage_b_rental_use_result.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

namespace {

base::JsonValue stageBRatioJson(const std::optional<ExactRatio>& ratio) {
    return ratio ? base::JsonValue(ratio->toJson()) : base::JsonValue();
}

base::JsonValue stageBMoneyJson(const std::optional<Money>& amount) {
    return amount ? base::JsonValue(amount->toJson()) : base::JsonValue();
}

base::JsonValue stageBMinorUnits(const std::optional<Money>& amount) {
    return amount ? base::JsonValue(QString::number(amount->minorUnits())) : base::JsonValue();
}

}  // namespace

std::optional<Money> StageBRentalUseResult::rentalUseAmount() const {
    if (!f_->rounding) {
        return std::nullopt;
    }
    return f_->rounding->rounded().rounded();
}

std::optional<Money> StageBRentalUseResult::nonRentalRemainder() const {
    if (!f_->rounding) {
        return std::nullopt;
    }
    return f_->rounding->nonSelectedRemainder();
}

base::JsonObject StageBRentalUseResult::toJson(bool includeFingerprint) const {
    const StageBRentalUseResultFields& f = *f_;
    const StageBCalculationRequest& request = f.request;
    const StageBSourceAmount& source = request.source();
    const base::JsonValue period =
        request.servicePeriod()
            ? base::JsonValue(request.servicePeriod()->toJson())
            : base::JsonValue(QStringLiteral("not_required_or_missing_for_selected_method"));
    const base::JsonObject scope{{QStringLiteral("kind"), QStringLiteral("property")},
                                 {QStringLiteral("property_id"), source.propertyId()}};
    base::JsonArray reviewCodes;
    for (const StageBReviewCode code : f.reviewCodes) {
        reviewCodes.append(base::enumText(code));
    }
    const bool performed = f.rounding.has_value();
    const std::optional<Money> rental = rentalUseAmount();
    const std::optional<Money> remainder = nonRentalRemainder();
    const auto factorPart = [&f](bool numerator) {
        if (!f.exactFactor) {
            return base::JsonValue();
        }
        return base::JsonValue(
            toDecimalText(numerator ? f.exactFactor->numerator() : f.exactFactor->denominator()));
    };
    const std::optional<ConfirmedStageBPercentage>& percentage = request.percentage();

    base::JsonObject json{
        {QStringLiteral("schema_version"), QStringLiteral("stage-b-rental-use-result-v1")},
        {QStringLiteral("result_id"), f.resultId},
    };
    if (includeFingerprint) {
        json.insert(QStringLiteral("result_fingerprint"), f.resultFingerprint);
    }
    const std::initializer_list<base::JsonObject::Member> rest{
        {QStringLiteral("request_id"), request.requestId()},
        {QStringLiteral("source"), source.toJson()},
        {QStringLiteral("method"), base::enumText(request.method())},
        {QStringLiteral("method_confirmation"), request.methodConfirmation().toJson()},
        {QStringLiteral("requested_period"), period},
        {QStringLiteral("resolved_period"), period},
        {QStringLiteral("requested_scope"), scope},
        {QStringLiteral("resolved_scope"), scope},
        {QStringLiteral("source_basis"), QStringLiteral("recorded_cost")},
        {QStringLiteral("applicable_basis"), QStringLiteral("rental_use")},
        {QStringLiteral("state"), base::enumText(f.state)},
        {QStringLiteral("quality_code"), f.qualityCode},
        {QStringLiteral("review_codes"), reviewCodes},
        {QStringLiteral("calculation_performed"), performed},
        {QStringLiteral("area_factor"), stageBRatioJson(f.areaFactor)},
        {QStringLiteral("night_factor"), stageBRatioJson(f.nightFactor)},
        {QStringLiteral("exact_factor"), stageBRatioJson(f.exactFactor)},
        {QStringLiteral("exact_factor_numerator"), factorPart(true)},
        {QStringLiteral("exact_factor_denominator"), factorPart(false)},
        {QStringLiteral("exact_quotient_and_rounding"),
         performed ? base::JsonValue(f.rounding->rounded().trace().toJson()) : base::JsonValue()},
        {QStringLiteral("rental_use_amount"), stageBMoneyJson(rental)},
        {QStringLiteral("non_rental_remainder"), stageBMoneyJson(remainder)},
        {QStringLiteral("reconciliation"),
         base::JsonObject{
             {QStringLiteral("source_minor_units"),
              QString::number(source.propertyAssignedAmount().minorUnits())},
             {QStringLiteral("rental_use_minor_units"), stageBMinorUnits(rental)},
             {QStringLiteral("non_rental_minor_units"), stageBMinorUnits(remainder)},
             {QStringLiteral("exact"), performed},
             {QStringLiteral("recorded_cost_source_unchanged"), true},
         }},
        {QStringLiteral("profile_ids"), jsonTextList(f.profileIds)},
        {QStringLiteral("stay_ids"), jsonTextList(f.stayIds)},
        {QStringLiteral("override_ids"), jsonTextList(f.overrideIds)},
        {QStringLiteral("percentage_input"),
         percentage ? base::JsonValue(percentage->toJson()) : base::JsonValue()},
        {QStringLiteral("warning_message_keys"), jsonTextList(f.warningMessageKeys)},
        {QStringLiteral("label_key"), QStringLiteral("rental_use.stage_b.result.label")},
        {QStringLiteral("definition_key"), QStringLiteral("rental_use.stage_b.result.definition")},
        {QStringLiteral("disclaimer_key"),
         QStringLiteral("rental_use.stage_b.result.organization_estimate")},
        {QStringLiteral("trace"),
         base::JsonObject{
             {QStringLiteral("original_expense_id"), source.originalExpenseId()},
             {QStringLiteral("source_amount_id"), source.sourceAmountId()},
             {QStringLiteral("allocation_line_id"), optionalJsonText(source.allocationLineId())},
             {QStringLiteral("property_id"), source.propertyId()},
             {QStringLiteral("method_confirmation_id"),
              request.methodConfirmation().confirmationId()},
             {QStringLiteral("profile_ids"), jsonTextList(f.profileIds)},
             {QStringLiteral("stay_ids"), jsonTextList(f.stayIds)},
             {QStringLiteral("override_ids"), jsonTextList(f.overrideIds)},
             {QStringLiteral("percentage_id"),
              percentage ? base::JsonValue(percentage->percentageId()) : base::JsonValue()},
         }},
        {QStringLiteral("calculation_version"), request.calculationVersion().toJson()},
        {QStringLiteral("rounding_version"),
         performed ? base::JsonValue(f.rounding->rounded().calculationVersion().toJson())
                   : base::JsonValue()},
    };
    for (const base::JsonObject::Member& member : rest) {
        json.insert(member.first, member.second);
    }
    return json;
}

}  // namespace corvel::engine
