#pragma once

#include "corvel_engine/rental_use/stage_b_calculation_request.h"
#include "corvel_engine/rental_use/stage_b_rental_use_result.h"
#include "corvel_engine/rental_use/stage_b_vocabulary.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/stage_a/building_cost_allocation_plan.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// The rental-use share of one listing's part of a shared-building cost: Stage B applied to the
// listing's line in every building period that has one, all with one method, summed. Every
// period must calculate completely, or there is no plan.
class BuildingRentalUsePlan {
public:
    // One request per period with a line for the listing, in the plan's period order, each
    // for exactly that line and period; all or nothing. Refused: no such period or another
    // number of requests (`propertyMismatch`); a request for another line or period
    // (`periodMismatch`); another method than the first request's, a night override, or a
    // period that does not calculate completely (`unexpectedMethodInput`); the refusals of
    // the listing's source amount and of the calculator come back unchanged.
    static StageBResult<BuildingRentalUsePlan> preview(
        const BuildingCostAllocationPlan& costPlan, const QString& propertyId,
        const QList<StageBCalculationRequest>& requests);

    // The rental minor units of amount × factor under the "money-types" bounded-factor rounding
    // (half away from zero), or nothing when that rounding refuses.
    static std::optional<std::int64_t> roundedPeriod(const Money& amount, const ExactRatio& factor);

    const BuildingCostAllocationPlan& costPlan() const { return costPlan_; }
    // One complete result per period of the listing, in period order.
    const QList<StageBRentalUseResult>& results() const { return results_; }
    const Money& rentalAmount() const { return rentalAmount_; }
    // The listing's total over the plan less the rental amount.
    const Money& nonRentalAmount() const { return nonRentalAmount_; }
    // The periods' factors weighted by the size of each period's share.
    const ExactRatio& weightedFactor() const { return weightedFactor_; }

private:
    BuildingRentalUsePlan(BuildingCostAllocationPlan costPlan, QList<StageBRentalUseResult> results,
                          Money rentalAmount, Money nonRentalAmount, ExactRatio weightedFactor)
        : costPlan_(std::move(costPlan)),
          results_(std::move(results)),
          rentalAmount_(std::move(rentalAmount)),
          nonRentalAmount_(std::move(nonRentalAmount)),
          weightedFactor_(std::move(weightedFactor)) {}

    BuildingCostAllocationPlan costPlan_;
    QList<StageBRentalUseResult> results_;
    Money rentalAmount_;
    Money nonRentalAmount_;
    ExactRatio weightedFactor_;
};

}  // namespace corvel::engine
