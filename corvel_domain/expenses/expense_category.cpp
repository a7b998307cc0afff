#include "corvel_domain/expenses/expense_category.h"

#include "corvel_base/text/enum_text.h"

#include <array>

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry originNames[]{
    {ExpenseCategoryOrigin::builtIn, "builtIn"},
    {ExpenseCategoryOrigin::custom, "custom"},
};

constexpr base::EnumTextEntry lifecycleNames[]{
    {ExpenseCategoryLifecycleAction::archive, "archive"},
    {ExpenseCategoryLifecycleAction::restore, "restore"},
    {ExpenseCategoryLifecycleAction::remap, "remap"},
    {ExpenseCategoryLifecycleAction::deleteCategory, "delete"},
};

constexpr base::EnumTextEntry directionNames[]{
    {ExpenseCategoryMoveDirection::up, "up"},
    {ExpenseCategoryMoveDirection::down, "down"},
};

struct BuiltInRow {
    BuiltInExpenseCategory category;
    const char* key;
    const char* displayName;
    int displayOrder;
};

constexpr std::array<BuiltInRow, 27> builtInRows{{
    {BuiltInExpenseCategory::cleaning, "cleaning", "Cleaning", 100},
    {BuiltInExpenseCategory::supplies, "supplies", "Supplies", 200},
    {BuiltInExpenseCategory::repairs, "repairs", "Repairs", 300},
    {BuiltInExpenseCategory::maintenance, "maintenance", "Maintenance", 400},
    {BuiltInExpenseCategory::electricity, "electricity", "Electricity", 500},
    {BuiltInExpenseCategory::waterSewer, "water_sewer", "Water & sewer", 600},
    {BuiltInExpenseCategory::gasHeating, "gas_heating", "Gas & heating", 700},
    {BuiltInExpenseCategory::internet, "internet", "Internet", 800},
    {BuiltInExpenseCategory::waste, "waste", "Waste & recycling", 810},
    {BuiltInExpenseCategory::television, "television", "TV", 820},
    {BuiltInExpenseCategory::utilityBundle, "utility_bundle", "Bundled utilities", 890},
    {BuiltInExpenseCategory::insurance, "insurance", "Insurance", 900},
    {BuiltInExpenseCategory::propertyTax, "property_tax", "Property tax", 1000},
    {BuiltInExpenseCategory::mortgageInterest, "mortgage_interest", "Mortgage interest", 1100},
    {BuiltInExpenseCategory::mortgagePrincipal, "mortgage_principal", "Mortgage principal", 1200},
    {BuiltInExpenseCategory::platformFees, "platform_fees", "Platform fees", 1300},
    {BuiltInExpenseCategory::hoaDues, "hoa_dues", "HOA dues", 1400},
    {BuiltInExpenseCategory::professionalServices, "professional_services", "Professional services",
     1500},
    {BuiltInExpenseCategory::licensesPermits, "licenses_permits", "Licenses & permits", 1600},
    {BuiltInExpenseCategory::advertising, "advertising", "Advertising", 1700},
    {BuiltInExpenseCategory::lawnLandscaping, "lawn_landscaping", "Lawn & landscaping", 1800},
    {BuiltInExpenseCategory::pestControl, "pest_control", "Pest control", 1900},
    {BuiltInExpenseCategory::furnitureEquipmentReview, "furniture_equipment_review",
     "Furniture & equipment review", 2000},
    {BuiltInExpenseCategory::capitalImprovementReview, "capital_improvement_review",
     "Capital improvement review", 2100},
    {BuiltInExpenseCategory::travelMileageReview, "travel_mileage_review",
     "Travel & mileage review", 2200},
    {BuiltInExpenseCategory::ownerPersonal, "owner_personal", "Owner / personal", 2300},
    {BuiltInExpenseCategory::otherReviewRequired, "other_review_required",
     "Other \u2014 review required", 2400},
}};

const BuiltInRow& rowOf(BuiltInExpenseCategory category) {
    return builtInRows[static_cast<std::size_t>(category)];
}

constexpr std::array<const char*, 7> utilityKeys{"electricity",   "water_sewer", "gas_heating",
                                                 "internet",      "waste",       "television",
                                                 "utility_bundle"};
constexpr std::array<const char*, 5> specialKeys{"insurance", "property_tax", "mortgage_interest",
                                                 "mortgage_principal", "platform_fees"};

template <std::size_t N>
bool containsKey(const std::array<const char*, N>& keys, QStringView key) {
    for (const char* candidate : keys) {
        if (key == QLatin1String(candidate)) {
            return true;
        }
    }
    return false;
}

}  // namespace

base::EnumTextTable enumTextTable(ExpenseCategoryOrigin) {
    return {"ExpenseCategoryOrigin", originNames};
}

base::EnumTextTable enumTextTable(ExpenseCategoryLifecycleAction) {
    return {"ExpenseCategoryLifecycleAction", lifecycleNames};
}

base::EnumTextTable enumTextTable(ExpenseCategoryMoveDirection) {
    return {"ExpenseCategoryMoveDirection", directionNames};
}

const QList<BuiltInExpenseCategory>& builtInExpenseCategories() {
    static const QList<BuiltInExpenseCategory> all = [] {
        QList<BuiltInExpenseCategory> list;
        for (const BuiltInRow& row : builtInRows) {
            list.append(row.category);
        }
        return list;
    }();
    return all;
}

QString builtInExpenseCategoryKey(BuiltInExpenseCategory category) {
    return QString::fromLatin1(rowOf(category).key);
}

QString builtInExpenseCategoryDisplayName(BuiltInExpenseCategory category) {
    return QString::fromUtf8(rowOf(category).displayName);
}

int builtInExpenseCategoryDisplayOrder(BuiltInExpenseCategory category) {
    return rowOf(category).displayOrder;
}

std::optional<BuiltInExpenseCategory> tryParseBuiltInExpenseCategory(QStringView key) {
    for (const BuiltInRow& row : builtInRows) {
        if (key == QLatin1String(row.key)) {
            return row.category;
        }
    }
    return std::nullopt;
}

bool isUtilityExpenseCategoryKey(QStringView key) {
    return containsKey(utilityKeys, key);
}

bool isSpecialExpenseCategoryKey(QStringView key) {
    return containsKey(specialKeys, key);
}

bool ExpenseCategoryRecord::isGeneralExpenseCategory() const {
    if (isUtilityService) {
        return false;
    }
    if (builtInKey.has_value() &&
        (isUtilityExpenseCategoryKey(*builtInKey) || isSpecialExpenseCategoryKey(*builtInKey))) {
        return false;
    }
    return true;
}

}  // namespace corvel::domain
