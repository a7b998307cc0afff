#pragma once

#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/vocabulary/financial_quality_code.h"

#include <QList>
#include <QStringView>

namespace corvel::engine {

// The 26 quality codes of metric results and notices.
class FinancialResultCodeCatalog {
public:
    FinancialResultCodeCatalog() = delete;

    // In lookup order, built once.
    static const QList<FinancialQualityCode>& all();

    // Case-sensitive; unknownQualityCode under "financial_quality_code_lookup".
    static FinanceContractResult<FinancialQualityCode> lookup(QStringView code);
};

}  // namespace corvel::engine
