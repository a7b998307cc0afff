#include "corvel_engine/results/financial_notice.h"

#include "corvel_engine/catalog/financial_result_code_catalog.h"
#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

FinanceContractResult<FinancialNotice> FinancialNotice::create(const QList<QString>& affectedIds,
                                                               const QString& code,
                                                               const QString& messageKey) {
    FinanceContractResult<FinancialQualityCode> quality = FinancialResultCodeCatalog::lookup(code);
    if (!quality) {
        return std::unexpected(quality.error());
    }
    std::optional<QList<QString>> canonical = canonicalStableIds(affectedIds);
    if (!isStableMessageKey(messageKey) || !canonical) {
        return financeContractRejected(FinanceContractFailureCode::malformedMessageKey,
                                       "financial_notice_create");
    }
    return FinancialNotice(std::move(*quality), messageKey, std::move(*canonical));
}

base::JsonObject FinancialNotice::toJson() const {
    return base::JsonObject{{"code", code_.code()},
                            {"severity", base::enumText(code_.severity())},
                            {"message_key", messageKey_},
                            {"affected_ids", jsonTextList(affectedIds_)}};
}

}  // namespace corvel::engine
