#include "corvel_engine/scope/requested_financial_scope.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

FinanceContractResult<RequestedFinancialScope> RequestedFinancialScope::create(
    FinancialScopeKind kind, const QList<QString>& targetIds) {
    const auto rejected = [] {
        return financeContractRejected(FinanceContractFailureCode::invalidScope,
                                       "requested_financial_scope_create");
    };
    std::optional<QList<QString>> targets = canonicalStableIds(targetIds);
    if (!targets) {
        return rejected();
    }
    const qsizetype count = targets->size();
    bool countFits = false;
    switch (kind) {
        case FinancialScopeKind::portfolio:
            countFits = count == 0;
            break;
        case FinancialScopeKind::property:
        case FinancialScopeKind::propertyGroup:
            countFits = count == 1;
            break;
        case FinancialScopeKind::selectedProperties:
        case FinancialScopeKind::selectedGroups:
            countFits = count >= 1;
            break;
    }
    if (!countFits) {
        return rejected();
    }
    return RequestedFinancialScope(kind, std::move(*targets));
}

base::JsonObject RequestedFinancialScope::toJson() const {
    return base::JsonObject{{"kind", base::enumText(kind_)},
                            {"target_ids", jsonTextList(targetIds_)}};
}

}  // namespace corvel::engine
