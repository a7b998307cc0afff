#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_building_amount.h"
#include "corvel_engine/stage_a/building_cost_allocation_plan.h"

#include "corvel_domain/core/domain_id.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <expected>

namespace corvel::domain {
class MortgageRecordInput;
}  // namespace corvel::domain

namespace corvel::engine {

// The separately split cost components of a mortgage input, in order: the monthly principal,
// interest and escrow of a statement ("monthly.principal", "monthly.interest",
// "monthly.escrow"), then each category amount with a value under its own key. Never throws:
// a statement without a known cost month is "mortgage_building_month_required", two category
// amounts under one key "mortgage_building_component_duplicate".
std::expected<QList<MortgageBuildingAmount>, QString> mortgageBuildingAmounts(
    const domain::MortgageRecordInput& input);

// Checks that a building mortgage input carries one stored split per cost component, made for
// this record, building, portfolio, currency, amount and range, and that each split still
// recomputes to its stored fingerprint and private part; answers the recomputed plans by
// component key. A listing input without components has no plans. Never throws: the first
// failing check is returned as its "mortgage_building_..." code. `revision` is the revision
// under validation (the new one during a save).
std::expected<QMap<QString, BuildingCostAllocationPlan>, QString>
requireMortgageBuildingAllocations(const domain::MortgageRecordInput& input,
                                   const domain::DomainId& portfolioId,
                                   const domain::DomainId& recordId, std::int64_t revision);

}  // namespace corvel::engine
