#pragma once

#include "corvel_domain/contracts/persistence/persistence_failure.h"
#include "corvel_workflows/income/income_workflow_failure.h"

#include <exception>

namespace corvel::workflows {

// The answer when the database transaction around an income workflow fails (a rejection the
// workflow itself returned is passed on unchanged by the caller instead). Only a classification
// that may pass on retry asks for a retry: low storage is `insufficientStorage`, a busy database
// or a cancellation `repositoryBusy`, and everything else, a constraint abort included,
// `unexpectedLocalFailure`, not retryable, so that the owner is never asked to retry for ever.
// No issues and no context.
IncomeWorkflowFailure incomeTransactionFailure(const domain::PersistenceFailure& classified);

// As above, for whatever the transaction threw; classified by the database layer's rules.
IncomeWorkflowFailure incomeTransactionFailure(std::exception_ptr raised) noexcept;

}  // namespace corvel::workflows
