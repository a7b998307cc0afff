#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the income repository (stays, income bundles, adjustments, group edits).
enum class IncomeFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    nightlyCoverage,
    persistence
};

using IncomeFailure = FamilyFailureWithCause<IncomeFailureKind>;

template <typename T>
using IncomeSuccess = FamilySuccess<T, IncomeFailure>;
template <typename T>
using IncomeRejected = FamilyRejected<T, IncomeFailure>;
template <typename T>
using IncomeResult = FamilyResult<T, IncomeFailure>;

}  // namespace corvel::domain
