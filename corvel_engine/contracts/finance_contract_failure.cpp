#include "corvel_engine/contracts/finance_contract_failure.h"

namespace corvel::engine {

base::JsonObject FinanceContractFailure::toJson() const {
    base::JsonObject context;
    for (auto it = safeContext_.cbegin(); it != safeContext_.cend(); ++it) {
        context.insert(it.key(), it.value());
    }
    return base::JsonObject{
        {"code", base::enumText(code_)}, {"operation", operation_}, {"safe_context", context}};
}

QString FinanceContractFailure::toString() const {
    return QStringLiteral("FinanceContractFailure(code: ") + base::enumText(code_) +
           QStringLiteral(", operation: ") + operation_ + QLatin1Char(')');
}

}  // namespace corvel::engine
