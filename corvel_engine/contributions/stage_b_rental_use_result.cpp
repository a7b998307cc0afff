#include "corvel_engine/contributions/stage_b_rental_use_result.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

CoreMetricResult<StageBRentalUseResult> StageBRentalUseResult::create(
    StageBRentalUseResultFields fields) {
    std::optional<QList<QString>> profiles = canonicalStableIds(fields.profileIds);
    std::optional<QList<QString>> stays = canonicalStableIds(fields.stayIds);
    std::optional<QList<QString>> overrides = canonicalStableIds(fields.overrideIds);
    const std::optional<QString>& line = fields.source.allocationLineId;
    if (!isStableFinanceId(fields.resultId) || !isStableFinanceId(fields.source.sourceRecordId) ||
        !isStableFinanceId(fields.source.propertyId) || (line && !isStableFinanceId(*line)) ||
        !profiles || !stays || !overrides) {
        return coreMetricRejected(CoreMetricFailureCode::malformedStableId,
                                  "stage_b_rental_use_result_create");
    }
    fields.profileIds = std::move(*profiles);
    fields.stayIds = std::move(*stays);
    fields.overrideIds = std::move(*overrides);
    return StageBRentalUseResult(std::move(fields));
}

std::optional<Money> StageBRentalUseResult::rentalUseAmount() const {
    if (!f_.roundedAmounts) {
        return std::nullopt;
    }
    return f_.roundedAmounts->rounded().rounded();
}

std::optional<Money> StageBRentalUseResult::nonRentalRemainder() const {
    if (!f_.roundedAmounts) {
        return std::nullopt;
    }
    return f_.roundedAmounts->nonSelectedRemainder();
}

base::JsonObject StageBRentalUseResult::toJson() const {
    const auto money = [](const std::optional<Money>& amount) {
        return amount ? base::JsonValue(amount->toJson()) : base::JsonValue();
    };
    return base::JsonObject{{"result_id", f_.resultId},
                            {"result_fingerprint", f_.resultFingerprint},
                            {"state", base::enumText(f_.state)},
                            {"rental_use_amount", money(rentalUseAmount())},
                            {"non_rental_remainder", money(nonRentalRemainder())}};
}

}  // namespace corvel::engine
