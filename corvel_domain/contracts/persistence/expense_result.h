#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the expense repository (expenses, categories, stay links, authority previews).
enum class ExpenseFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    allocationReplacementRequired,
    persistence
};

using ExpenseFailure = FamilyFailure<ExpenseFailureKind>;

template <typename T>
using ExpenseSuccess = FamilySuccess<T, ExpenseFailure>;
template <typename T>
using ExpenseRejected = FamilyRejected<T, ExpenseFailure>;
template <typename T>
using ExpenseResult = FamilyResult<T, ExpenseFailure>;

}  // namespace corvel::domain
