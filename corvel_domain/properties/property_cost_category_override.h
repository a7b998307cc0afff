#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/buildings/record_json.h"

#include <QList>
#include <utility>

#include <QString>

#include <optional>

namespace corvel::domain {

enum class PropertyCostMethod { wholeRental, bookedNights, rentalArea, areaTimesNights, custom };
enum class PropertyCostCategory {
    monthlyMortgage,
    yearlyInterest,
    yearlyPropertyTax,
    yearlyPropertyInsurance,
    yearlyMortgageInsurance,
    utilities,
    expenses,
};

inline base::EnumTextTable enumTextTable(PropertyCostMethod) {
    static constexpr base::EnumTextEntry texts[]{
        {PropertyCostMethod::wholeRental, "wholeRental"},
        {PropertyCostMethod::bookedNights, "bookedNights"},
        {PropertyCostMethod::rentalArea, "rentalArea"},
        {PropertyCostMethod::areaTimesNights, "areaTimesNights"},
        {PropertyCostMethod::custom, "custom"},
    };
    return {"PropertyCostMethod", texts};
}
inline base::EnumTextTable enumTextTable(PropertyCostCategory) {
    static constexpr base::EnumTextEntry texts[]{
        {PropertyCostCategory::monthlyMortgage, "monthlyMortgage"},
        {PropertyCostCategory::yearlyInterest, "yearlyInterest"},
        {PropertyCostCategory::yearlyPropertyTax, "yearlyPropertyTax"},
        {PropertyCostCategory::yearlyPropertyInsurance, "yearlyPropertyInsurance"},
        {PropertyCostCategory::yearlyMortgageInsurance, "yearlyMortgageInsurance"},
        {PropertyCostCategory::utilities, "utilities"},
        {PropertyCostCategory::expenses, "expenses"},
    };
    return {"PropertyCostCategory", texts};
}

class PropertyCostSettings;

// The text map stored as the metadata of a settings audit event, in writing order.
using PropertyCostMetadata = QList<std::pair<QString, QString>>;

// A cost category's deviation from the listing's defaults; an absent member keeps the default.
struct PropertyCostCategoryOverride {
    std::optional<PropertyCostMethod> method = {};
    std::optional<QString> percentage = {};
    std::optional<bool> reimbursement = {};
    std::optional<bool> includePrincipal = {};

    bool validFor(PropertyCostCategory category) const;
    PropertyCostMetadata metadata(PropertyCostCategory category) const;
    // "Invalid category defaults" when the stored map is not exactly what metadata writes.
    static record_json::Read<std::pair<PropertyCostCategory, PropertyCostCategoryOverride>> decode(
        const PropertyCostMetadata& metadata);
    // The settings with this override laid over them.
    PropertyCostSettings apply(const PropertyCostSettings& settings) const;

    friend bool operator==(const PropertyCostCategoryOverride&,
                           const PropertyCostCategoryOverride&) = default;
};

}  // namespace corvel::domain
