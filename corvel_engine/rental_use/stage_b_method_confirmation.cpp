#include "corvel_engine/rental_use/stage_b_method_confirmation.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

StageBResult<StageBMethodConfirmation> StageBMethodConfirmation::create(
    StageBMethodConfirmationFields fields) {
    if (!isStableFinanceId(fields.confirmationId) || !isStableFinanceId(fields.authorId)) {
        return stageBRejected(StageBFailureCode::malformedStableId);
    }
    return StageBMethodConfirmation(std::move(fields));
}

base::JsonObject StageBMethodConfirmation::toJson() const {
    return base::JsonObject{
        {QStringLiteral("confirmation_id"), f_.confirmationId},
        {QStringLiteral("method"), base::enumText(f_.method)},
        {QStringLiteral("author_id"), f_.authorId},
        {QStringLiteral("confirmed_at"), f_.confirmedAt.toJson()},
        {QStringLiteral("confirmed"), true},
    };
}

}  // namespace corvel::engine
