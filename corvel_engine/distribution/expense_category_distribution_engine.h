#pragma once

#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/distribution/expense_category_distribution.h"
#include "corvel_engine/distribution/expense_category_distribution_request.h"
#include "corvel_engine/operational/operational_metric_failure.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// Splits the costs of a scope and period over expense categories: the largest
// categories get a row each, the rest fold into one "Other" row.
class ExpenseCategoryDistributionEngine {
public:
    ExpenseCategoryDistributionEngine() = delete;

    // Runs "selected_category_cost" once per category; the first refusal ends
    // the calculation unchanged. The "Other" sum can overflow
    // ("expense_category_distribution_other_sum").
    static OperationalMetricResult<ExpenseCategoryDistribution> calculate(
        const QList<CoreFinancialContribution>& contributions,
        const ExpenseCategoryDistributionRequest& request);

    // The worse of quality codes: overflow and mixed currency over unavailable
    // over incomplete rental use and nightly incomplete over partial kinds over
    // any other code over complete and true zero; ties by code text.
    static QString worstQuality(const QList<QString>& codes);
};

}  // namespace corvel::engine
