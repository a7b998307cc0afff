#include "corvel_engine/rental_use/stage_b_source_amount.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/stage_a/building_area_basis.h"

namespace corvel::engine {

StageBResult<StageBSourceAmount> StageBSourceAmount::create(StageBSourceAmountFields fields) {
    if (!isStableFinanceId(fields.sourceAmountId) || !isStableFinanceId(fields.originalExpenseId) ||
        !isStableFinanceId(fields.propertyId) || !stableWhenPresent(fields.allocationLineId)) {
        return stageBRejected(StageBFailureCode::malformedStableId);
    }
    const bool named =
        fields.layer == StageBSourceLayer::stageAAllocationShare
            ? fields.allocationLineId == fields.sourceAmountId
            : !fields.allocationLineId && fields.sourceAmountId == fields.originalExpenseId;
    if (!named) {
        return stageBRejected(StageBFailureCode::malformedStableId);
    }
    return StageBSourceAmount(std::make_shared<const Data>(Data{
        .sourceAmountId = std::move(fields.sourceAmountId),
        .originalExpenseId = std::move(fields.originalExpenseId),
        .propertyId = std::move(fields.propertyId),
        .layer = fields.layer,
        .allocationLineId = std::move(fields.allocationLineId),
        .amount = std::move(fields.amount),
        .basis = nullptr,
    }));
}

base::JsonObject StageBSourceAmount::toJson() const {
    base::JsonObject json{
        {QStringLiteral("source_amount_id"), d_->sourceAmountId},
        {QStringLiteral("original_expense_id"), d_->originalExpenseId},
        {QStringLiteral("property_id"), d_->propertyId},
        {QStringLiteral("source_layer"), base::enumText(d_->layer)},
        {QStringLiteral("allocation_line_id"), optionalJsonText(d_->allocationLineId)},
        {QStringLiteral("property_assigned_amount"), d_->amount.toJson()},
        {QStringLiteral("recorded_cost_source_unchanged"), true},
    };
    if (d_->basis) {
        json.insert(QStringLiteral("building_area_already_applied"), d_->basis->toJson());
    }
    return json;
}

}  // namespace corvel::engine
