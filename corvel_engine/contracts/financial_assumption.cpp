#include "corvel_engine/contracts/financial_assumption.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

FinanceContractResult<FinancialAssumption> FinancialAssumption::create(const QString& code,
                                                                       const QString& messageKey) {
    if (!isStableFinanceId(code) || !isStableMessageKey(messageKey)) {
        return financeContractRejected(FinanceContractFailureCode::invalidResult,
                                       "financial_assumption_create");
    }
    return FinancialAssumption(code, messageKey);
}

base::JsonObject FinancialAssumption::toJson() const {
    return base::JsonObject{{"code", code_},
                            {"message_key", messageKey_},
                            {"affected_ids", jsonTextList(affectedIds_)}};
}

}  // namespace corvel::engine
