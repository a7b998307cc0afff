#include "corvel_engine/api/financial_result_set.h"

#include "corvel_engine/contracts/stable_finance_id.h"

#include <algorithm>

namespace corvel::engine {

FinanceContractResult<FinancialResultSet> FinancialResultSet::create(
    const QString& resultSetId, const QList<FinancialMetricResult>& results) {
    constexpr const char* operation = "financial_result_set_create";
    if (!isStableFinanceId(resultSetId)) {
        return financeContractRejected(FinanceContractFailureCode::invalidResult, operation);
    }
    QList<FinancialMetricResult> sorted = results;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FinancialMetricResult& a, const FinancialMetricResult& b) {
                         return a.resultId() < b.resultId();
                     });
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        if (sorted[i - 1].resultId() == sorted[i].resultId()) {
            return financeContractRejected(FinanceContractFailureCode::duplicateId, operation);
        }
    }
    return FinancialResultSet(resultSetId, std::move(sorted));
}

base::JsonObject FinancialResultSet::toJson() const {
    base::JsonArray results;
    for (const FinancialMetricResult& result : results_) {
        results.append(base::JsonValue(result.toJson()));
    }
    return base::JsonObject{{"schema_version", "financial-result-set-v1"},
                            {"result_set_id", resultSetId_},
                            {"immutable", true},
                            {"results", results}};
}

}  // namespace corvel::engine
