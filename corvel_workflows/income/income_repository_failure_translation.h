#pragma once

#include "corvel_domain/contracts/persistence/income_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_workflows/income/income_workflow_failure.h"

namespace corvel::workflows {

// How each income workflow reports a refusal of the income repository. Every translation
// copies the repository failure's retryable flag and sets no issues.

// Manual entry: a conflicting source, a missing or archived listing, bad amounts or nightly
// values; low storage; otherwise `repositoryBusy` when retryable, else `unexpectedLocalFailure`.
IncomeWorkflowFailure manualEntryFailure(const domain::IncomeFailure& failure);

// Adjustments: as manual entry, except that a conflict whose code mentions "request" is a
// repeated request id and a missing or archived original needs another original.
IncomeWorkflowFailure adjustmentFailure(const domain::IncomeFailure& failure);

// Duplicate commit: only a conflict has its own code; any other refusal is unexpected, and a
// storage failure `repositoryBusy` when retryable.
IncomeWorkflowFailure duplicateCommitFailure(const domain::IncomeFailure& failure);

// Detail and lifecycle: low storage and a busy database win over the failure's own kind; the
// context names the income group ("record_id") and the repository's code ("failure_code").
IncomeWorkflowFailure detailLifecycleFailure(const domain::IncomeFailure& failure,
                                             const domain::DomainId& groupId);

}  // namespace corvel::workflows
