#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/results/financial_metric_result.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The metric results of one batch, ordered by result id.
class FinancialResultSet {
public:
    // Operation "financial_result_set_create": invalidResult for a set id that
    // is not a stable finance id, duplicateId for a result id given twice.
    static FinanceContractResult<FinancialResultSet> create(
        const QString& resultSetId, const QList<FinancialMetricResult>& results);

    const QString& resultSetId() const { return resultSetId_; }
    const QList<FinancialMetricResult>& results() const { return results_; }

    // {"schema_version": "financial-result-set-v1", "result_set_id",
    //  "immutable": true, "results"}
    base::JsonObject toJson() const;

private:
    FinancialResultSet(QString resultSetId, QList<FinancialMetricResult> results)
        : resultSetId_(std::move(resultSetId)), results_(std::move(results)) {}

    QString resultSetId_;
    QList<FinancialMetricResult> results_;
};

}  // namespace corvel::engine
