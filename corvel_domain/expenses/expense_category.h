#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/expenses/expense_commands.h"
#include "corvel_domain/expenses/expense_enums.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace corvel::domain {

enum class ExpenseCategoryOrigin { builtIn, custom };
enum class ExpenseCategoryLifecycleAction { archive, restore, remap, deleteCategory };
enum class ExpenseCategoryMoveDirection { up, down };

// "delete" is a keyword; the enumerator carries a suffix but its name stays "delete".

enum class BuiltInExpenseCategory {
    cleaning,
    supplies,
    repairs,
    maintenance,
    electricity,
    waterSewer,
    gasHeating,
    internet,
    waste,
    television,
    utilityBundle,
    insurance,
    propertyTax,
    mortgageInterest,
    mortgagePrincipal,
    platformFees,
    hoaDues,
    professionalServices,
    licensesPermits,
    advertising,
    lawnLandscaping,
    pestControl,
    furnitureEquipmentReview,
    capitalImprovementReview,
    travelMileageReview,
    ownerPersonal,
    otherReviewRequired
};

// Every built-in category in declaration order.
const QList<BuiltInExpenseCategory>& builtInExpenseCategories();
// The key stored as builtInKey, for example "water_sewer".
QString builtInExpenseCategoryKey(BuiltInExpenseCategory category);
// What the database seeding writes into the category's row.
QString builtInExpenseCategoryDisplayName(BuiltInExpenseCategory category);
int builtInExpenseCategoryDisplayOrder(BuiltInExpenseCategory category);
// The category whose key equals the text exactly; nullopt for any other text.
std::optional<BuiltInExpenseCategory> tryParseBuiltInExpenseCategory(QStringView key);

bool isUtilityExpenseCategoryKey(QStringView key);
bool isSpecialExpenseCategoryKey(QStringView key);

// One expense category row as the category repository returns it.
struct ExpenseCategoryRecord {
    const DomainId id;
    const DomainId portfolioId;
    const ExpenseCategoryOrigin origin;
    const std::optional<QString> builtInKey;
    const bool isUtilityService;
    const QString displayName;
    const std::int64_t displayOrder;
    const ReceiptExpectation receiptExpectation;
    const QList<ExpenseTreatmentKind> allowedTreatmentSuggestions;
    const Instant createdAt;
    const Instant updatedAt;
    const std::optional<Instant> archivedAt;

    // Neither a utility service nor one of the utility or special built-in categories.
    bool isGeneralExpenseCategory() const;
};

struct CreateCustomExpenseCategoryCommand {
    const ExpenseMutationContext context;
    const QString displayName;
    const std::int64_t displayOrder;
    const ReceiptExpectation receiptExpectation;
    const QList<ExpenseTreatmentKind> allowedTreatmentSuggestions;
    const bool isUtilityService;
};

struct RenameExpenseCategoryCommand {
    const ExpenseMutationContext context;
    const DomainId categoryId;
    const QString displayName;
};

struct ReorderExpenseCategoryCommand {
    const ExpenseMutationContext context;
    const DomainId categoryId;
    const std::int64_t displayOrder;
};

base::EnumTextTable enumTextTable(ExpenseCategoryOrigin);
base::EnumTextTable enumTextTable(ExpenseCategoryLifecycleAction);
base::EnumTextTable enumTextTable(ExpenseCategoryMoveDirection);

}  // namespace corvel::domain
