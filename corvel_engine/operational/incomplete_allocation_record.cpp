#include "corvel_engine/operational/incomplete_allocation_record.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

IncompleteAllocationRecord::IncompleteAllocationRecord(IncompleteAllocationRecordFields fields)
    : f_(std::move(fields)), compactJson_(base::writeCompactJson(toJson())) {}

OperationalMetricResult<IncompleteAllocationRecord> IncompleteAllocationRecord::create(
    IncompleteAllocationRecordFields fields) {
    const auto stableWhenPresent = [](const std::optional<QString>& id) {
        return !id || isStableFinanceId(*id);
    };
    if (!isStableFinanceId(fields.issueId) || !isStableFinanceId(fields.originalExpenseId) ||
        !isStableFinanceId(fields.portfolioId) || !stableWhenPresent(fields.propertyId) ||
        !stableWhenPresent(fields.groupId) || (fields.propertyId && fields.groupId)) {
        return operationalRejected(OperationalMetricFailureCode::invalidInput,
                                   "incomplete_allocation_record_create");
    }
    return IncompleteAllocationRecord(std::move(fields));
}

base::JsonObject IncompleteAllocationRecord::toJson() const {
    const auto optionalText = [](const std::optional<QString>& text) {
        return text ? base::JsonValue(*text) : base::JsonValue();
    };
    return base::JsonObject{{"issue_id", f_.issueId},
                            {"original_expense_id", f_.originalExpenseId},
                            {"portfolio_id", f_.portfolioId},
                            {"property_id", optionalText(f_.propertyId)},
                            {"group_id", optionalText(f_.groupId)},
                            {"effective_date", f_.effectiveDate.toIso8601String()},
                            {"state", base::enumText(f_.state)},
                            {"property_archived", f_.propertyArchived}};
}

}  // namespace corvel::engine
