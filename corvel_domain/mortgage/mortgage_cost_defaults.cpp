#include "corvel_domain/mortgage/mortgage_cost_defaults.h"

#include "corvel_domain/properties/property_cost_settings.h"

namespace corvel::domain {

std::optional<PropertyCostMethod> propertyMethodForMortgage(
    std::optional<MortgageRentalUseMethod> method) {
    if (!method) {
        return std::nullopt;
    }
    switch (*method) {
        case MortgageRentalUseMethod::noReduction:
            return PropertyCostMethod::wholeRental;
        case MortgageRentalUseMethod::rentedNights:
            return PropertyCostMethod::bookedNights;
        case MortgageRentalUseMethod::area:
            return PropertyCostMethod::rentalArea;
        case MortgageRentalUseMethod::areaTimesNights:
            return PropertyCostMethod::areaTimesNights;
        case MortgageRentalUseMethod::custom:
            return PropertyCostMethod::custom;
        case MortgageRentalUseMethod::professional:
            return std::nullopt;
    }
    return std::nullopt;
}

PropertyCostCategory propertyCostCategoryFor(MortgageCostCategory category) {
    switch (category) {
        case MortgageCostCategory::interest:
            return PropertyCostCategory::yearlyInterest;
        case MortgageCostCategory::propertyTax:
            return PropertyCostCategory::yearlyPropertyTax;
        case MortgageCostCategory::propertyInsurance:
            return PropertyCostCategory::yearlyPropertyInsurance;
        case MortgageCostCategory::mortgageInsurance:
            return PropertyCostCategory::yearlyMortgageInsurance;
    }
    return PropertyCostCategory::yearlyInterest;
}

MortgageCostDefaultChanges monthlyDefaultChanges(const MortgageRecordInput& baseline,
                                                 const MortgageRecordInput& edited) {
    const MortgageReimbursementOptions& options = edited.fields().reimbursementOptions;
    if (baseline.fields().reimbursementOptions == options) {
        return {};
    }
    PropertyCostCategoryOverride override;
    override.reimbursement = options.needsReimbursement;
    override.includePrincipal = options.includePrincipal;
    return {{PropertyCostCategory::monthlyMortgage, override}};
}

MortgageCostDefaultChanges yearlyDefaultChanges(const MortgageRecordInput& edited,
                                                const QMap<QString, bool>& baselineFlags) {
    const MortgageRecordInputFields& f = edited.fields();
    QList<MortgageCostCategory> order;
    for (const MortgageCategoryAmount& amount : f.categories) {
        if (!order.contains(amount.category())) {
            order.append(amount.category());
        }
    }
    MortgageCostDefaultChanges changes;
    for (const MortgageCostCategory category : order) {
        QList<QString> keys;
        for (const MortgageCategoryAmount& amount : f.categories) {
            if (amount.category() == category && amount.isCountable()) {
                keys.append(amount.key());
            }
        }
        if (keys.isEmpty() || !f.annualReimbursement.contains(keys.first())) {
            continue;
        }
        const bool flag = f.annualReimbursement.value(keys.first());
        bool allSame = true;
        bool anyChanged = false;
        for (const QString& key : keys) {
            allSame = allSame && f.annualReimbursement.contains(key) &&
                      f.annualReimbursement.value(key) == flag;
            anyChanged =
                anyChanged || !baselineFlags.contains(key) || baselineFlags.value(key) != flag;
        }
        if (allSame && anyChanged) {
            PropertyCostCategoryOverride override;
            override.reimbursement = flag;
            override.includePrincipal = false;
            changes.insert(propertyCostCategoryFor(category), override);
        }
    }
    return changes;
}

bool mortgageDefaultChangesValid(const MortgageRecordInput& input,
                                 const MortgageCostDefaultChanges& changes) {
    const MortgageRecordInputFields& f = input.fields();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const PropertyCostCategoryOverride& override = it.value();
        if (!override.validFor(it.key())) {
            return false;
        }
        QList<std::optional<MortgageMonthlyRentalShare>> choices;
        if (f.kind == MortgageRecordKind::monthlyStatement) {
            if (it.key() != PropertyCostCategory::monthlyMortgage) {
                return false;
            }
            if (override.reimbursement &&
                (*override.reimbursement != f.reimbursementOptions.needsReimbursement ||
                 override.includePrincipal != f.reimbursementOptions.includePrincipal)) {
                return false;
            }
            choices.append(f.monthlyRentalShare);
        } else {
            QList<const MortgageCategoryAmount*> amounts;
            for (const MortgageCategoryAmount& amount : f.categories) {
                if (amount.isCountable() &&
                    propertyCostCategoryFor(amount.category()) == it.key()) {
                    amounts.append(&amount);
                }
            }
            if (amounts.isEmpty()) {
                return false;
            }
            for (const MortgageCategoryAmount* amount : amounts) {
                if (override.reimbursement &&
                    (override.includePrincipal != false ||
                     !f.annualReimbursement.contains(amount->key()) ||
                     f.annualReimbursement.value(amount->key()) != *override.reimbursement)) {
                    return false;
                }
                const auto share = f.annualRentalShares.find(amount->key());
                choices.append(share == f.annualRentalShares.cend()
                                   ? std::nullopt
                                   : std::optional(share->choice()));
            }
        }
        if (override.method) {
            for (const auto& choice : choices) {
                if (!choice || propertyMethodForMortgage(choice->method()) != override.method ||
                    choice->percentage() != override.percentage) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace corvel::domain
