#include "corvel_workflows/income/income_transaction_failure.h"

#include "corvel_data/persistence/persistence_failure_classification.h"

namespace corvel::workflows {

IncomeWorkflowFailure incomeTransactionFailure(const domain::PersistenceFailure& classified) {
    if (classified.kind() == domain::PersistenceFailureKind::lowStorage) {
        return {.code = IncomeWorkflowCode::insufficientStorage,
                .retryable = classified.retryable()};
    }
    if (classified.retryable()) {
        return {.code = IncomeWorkflowCode::repositoryBusy, .retryable = true};
    }
    return {.code = IncomeWorkflowCode::unexpectedLocalFailure, .retryable = false};
}

IncomeWorkflowFailure incomeTransactionFailure(std::exception_ptr raised) noexcept {
    return incomeTransactionFailure(data::classifyPersistenceFailure(std::move(raised)));
}

}  // namespace corvel::workflows
