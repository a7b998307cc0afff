#include "corvel_engine/rental_use/confirmed_stage_b_percentage.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

StageBResult<ConfirmedStageBPercentage> ConfirmedStageBPercentage::create(
    ConfirmedStageBPercentageFields fields) {
    if (!isStableFinanceId(fields.percentageId) || !isStableFinanceId(fields.confirmationId) ||
        !isStableFinanceId(fields.authorId) || !stableWhenPresent(fields.professionalSourceId)) {
        return stageBRejected(StageBFailureCode::malformedStableId);
    }
    const ExactRatio& ratio = fields.percentage.ratio();
    const bool inUnitInterval =
        ratio.numerator().sign() >= 0 && ratio.numerator() <= ratio.denominator();
    const bool sourceFitsKind = fields.professionalSourceId.has_value() ==
                                (fields.kind == StageBPercentageKind::professional);
    if (!inUnitInterval || !sourceFitsKind) {
        return stageBRejected(StageBFailureCode::unexpectedMethodInput);
    }
    return ConfirmedStageBPercentage(std::move(fields));
}

base::JsonObject ConfirmedStageBPercentage::toJson() const {
    return base::JsonObject{
        {QStringLiteral("percentage_id"), f_.percentageId},
        {QStringLiteral("kind"), base::enumText(f_.kind)},
        {QStringLiteral("percentage"), f_.percentage.toJson()},
        {QStringLiteral("confirmation_id"), f_.confirmationId},
        {QStringLiteral("author_id"), f_.authorId},
        {QStringLiteral("confirmed_at"), f_.confirmedAt.toJson()},
        {QStringLiteral("professional_source_id"), optionalJsonText(f_.professionalSourceId)},
        {QStringLiteral("confirmed"), true},
    };
}

}  // namespace corvel::engine
