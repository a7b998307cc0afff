#pragma once

#include "corvel_domain/mortgage/mortgage_record_input.h"
#include "corvel_domain/properties/property_cost_category_override.h"

#include <QMap>
#include <QString>

#include <optional>

namespace corvel::domain {

using MortgageCostDefaultChanges = QMap<PropertyCostCategory, PropertyCostCategoryOverride>;

std::optional<PropertyCostMethod> propertyMethodForMortgage(
    std::optional<MortgageRentalUseMethod> method);
PropertyCostCategory propertyCostCategoryFor(MortgageCostCategory category);
// Only the reimbursement intent becomes a monthly default change; rental shares do not.
MortgageCostDefaultChanges monthlyDefaultChanges(const MortgageRecordInput& baseline,
                                                 const MortgageRecordInput& edited);
MortgageCostDefaultChanges yearlyDefaultChanges(const MortgageRecordInput& edited,
                                                const QMap<QString, bool>& baselineFlags);
bool mortgageDefaultChangesValid(const MortgageRecordInput& input,
                                 const MortgageCostDefaultChanges& changes);

}  // namespace corvel::domain
