#include "corvel_engine/rental_use/stage_b_source_amount.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/stage_a/building_area_basis.h"
#include "corvel_engine/stage_a/stage_a_allocator.h"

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

StageBResult<StageBSourceAmount> StageBSourceAmount::fromBuildingAllocation(
    const StageAAllocationPreview& preview, const QString& propertyId) {
    const StageAAllocationRequest& request = preview.request();
    const std::shared_ptr<const BuildingAreaBasis>& basis = request.buildingBasis();
    if (request.method() != StageAAllocationMethod::buildingArea || !basis ||
        !preview.privateExcludedAmount()) {
        return stageBRejected(StageBFailureCode::unexpectedMethodInput);
    }
    // A stored preview counts only while its own request still splits exactly so.
    const StageAResult<StageAAllocationPreview> fresh = StageAAllocator::preview(request);
    if (!fresh || fresh->toCanonicalJson() != preview.toCanonicalJson()) {
        return stageBRejected(StageBFailureCode::unexpectedMethodInput);
    }
    const StageAShare* line = nullptr;
    for (const StageAShare& share : preview.shares()) {
        if (share.propertyId() == propertyId) {
            if (line) {
                return stageBRejected(StageBFailureCode::propertyMismatch);
            }
            line = &share;
        }
    }
    if (!line || !basis->listingAreasE8().contains(propertyId)) {
        return stageBRejected(StageBFailureCode::propertyMismatch);
    }
    StageBResult<StageBSourceAmount> source =
        create({.allocationLineId = line->allocationLineId(),
                .amount = line->finalShare(),
                .layer = StageBSourceLayer::stageAAllocationShare,
                .originalExpenseId = request.originalExpenseId(),
                .propertyId = propertyId,
                .sourceAmountId = line->allocationLineId()});
    if (!source) {
        return source;
    }
    Data data = *source->d_;
    data.basis = basis;
    return StageBSourceAmount(std::make_shared<const Data>(std::move(data)));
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
