#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the recurring expense repository (templates, occurrences, drafts).
enum class RecurringExpenseFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    invalidTransition,
    staleDraft,
    staleTemplate,
    membershipReviewRequired,
    persistence
};

using RecurringExpenseFailure = FamilyFailureWithCause<RecurringExpenseFailureKind>;

template <typename T>
using RecurringExpenseSuccess = FamilySuccess<T, RecurringExpenseFailure>;
template <typename T>
using RecurringExpenseRejected = FamilyRejected<T, RecurringExpenseFailure>;
template <typename T>
using RecurringExpenseResult = FamilyResult<T, RecurringExpenseFailure>;

}  // namespace corvel::domain
