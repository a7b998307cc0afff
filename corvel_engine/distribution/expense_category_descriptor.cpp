#include "corvel_engine/distribution/expense_category_descriptor.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

OperationalMetricResult<ExpenseCategoryDescriptor> ExpenseCategoryDescriptor::create(
    bool archived, const QString& categoryId, const QString& displayLabel, int displayOrder) {
    const bool stableId = isStableFinanceId(categoryId);
    const QString label = displayLabel.trimmed();
    if (!stableId || label.isEmpty() || label.size() > 120 || displayOrder < 0) {
        return operationalRejected(OperationalMetricFailureCode::invalidInput,
                                   "expense_category_descriptor_create",
                                   stableId ? QList<QString>{categoryId} : QList<QString>{});
    }
    return ExpenseCategoryDescriptor(categoryId, label, displayOrder, archived);
}

base::JsonObject ExpenseCategoryDescriptor::toJson() const {
    return base::JsonObject{{"category_id", categoryId_},
                            {"display_label", displayLabel_},
                            {"display_order", displayOrder_},
                            {"archived", archived_}};
}

}  // namespace corvel::engine
