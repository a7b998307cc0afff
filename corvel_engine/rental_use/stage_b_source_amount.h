#pragma once

#include "corvel_engine/rental_use/stage_b_vocabulary.h"
#include "corvel_engine/scalars/money.h"

#include <memory>
#include <optional>

namespace corvel::engine {

class BuildingAreaBasis;
class StageAAllocationPreview;

struct StageBSourceAmountFields {
    std::optional<QString> allocationLineId;
    Money amount;
    StageBSourceLayer layer;
    QString originalExpenseId;
    QString propertyId;
    QString sourceAmountId;
};

// The amount a rental-use share is taken of: a cost recorded on the listing
// itself, or the listing's line of a cost split across listings.
class StageBSourceAmount {
public:
    // `malformedStableId` unless every id is a stable id and the ids fit the layer:
    // a Stage A share has a line id and is named by it; a direct amount has none and
    // is named by its expense.
    static StageBResult<StageBSourceAmount> create(StageBSourceAmountFields fields);
    // The listing's line of a building bill split by floor area: named by its line,
    // its amount the line's final share, with the building basis kept. Refused
    // (`unexpectedMethodInput`) unless the preview is a building-area split with a
    // private excluded amount that a fresh run of its own request reproduces byte for
    // byte; refused (`propertyMismatch`) unless the preview has exactly one line for the
    // listing and the basis has an area for it.
    static StageBResult<StageBSourceAmount> fromBuildingAllocation(
        const StageAAllocationPreview& preview, const QString& propertyId);

    const QString& sourceAmountId() const { return d_->sourceAmountId; }
    const QString& originalExpenseId() const { return d_->originalExpenseId; }
    const QString& propertyId() const { return d_->propertyId; }
    StageBSourceLayer sourceLayer() const { return d_->layer; }
    const std::optional<QString>& allocationLineId() const { return d_->allocationLineId; }
    // Any sign.
    const Money& propertyAssignedAmount() const { return d_->amount; }
    // The building split by floor area this share came from, when it did: the area
    // is then already taken into account.
    const BuildingAreaBasis* buildingAreaAlreadyApplied() const { return d_->basis.get(); }

    // {"source_amount_id", "original_expense_id", "property_id", "source_layer",
    //  "allocation_line_id", "property_assigned_amount", "recorded_cost_source_unchanged",
    //  "building_area_already_applied" (only when set)}
    base::JsonObject toJson() const;

private:
    struct Data {
        QString sourceAmountId;
        QString originalExpenseId;
        QString propertyId;
        StageBSourceLayer layer;
        std::optional<QString> allocationLineId;
        Money amount;
        std::shared_ptr<const BuildingAreaBasis> basis;
    };
    explicit StageBSourceAmount(std::shared_ptr<const Data> data) : d_(std::move(data)) {}
    std::shared_ptr<const Data> d_;
};

}  // namespace corvel::engine
