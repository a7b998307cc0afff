#pragma once

#include "corvel_engine/catalog/financial_metric_definition.h"
#include "corvel_engine/contracts/finance_contract_result.h"

#include <QList>
#include <QStringView>

namespace corvel::engine {

// The 34 metrics the finance engine knows.
class FinancialMetricCatalog {
public:
    FinancialMetricCatalog() = delete;

    // In lookup order, built once and shared.
    static const QList<FinancialMetricDefinition>& all();

    // Exact match; unknownMetric under "financial_metric_lookup".
    static FinanceContractResult<FinancialMetricDefinition> lookup(QStringView metricId);
};

}  // namespace corvel::engine
