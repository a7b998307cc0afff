#pragma once

#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/treatments/financial_treatment.h"

#include <QList>
#include <QStringView>

namespace corvel::engine {

// The 15 treatments a money record can carry.
class FinancialTreatmentCatalog {
public:
    FinancialTreatmentCatalog() = delete;

    // In lookup order, built once.
    static const QList<FinancialTreatment>& all();

    // Exact match; unknownTreatment under "financial_treatment_lookup".
    static FinanceContractResult<FinancialTreatment> lookup(QStringView treatmentId);
};

}  // namespace corvel::engine
