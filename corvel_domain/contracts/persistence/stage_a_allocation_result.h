#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the Stage A allocation repository (allocation sets, shared-cost views and decisions).
enum class StageAAllocationFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    stalePreview,
    sumMismatch,
    membershipMismatch,
    currencyMismatch,
    persistence
};

using StageAAllocationFailure = FamilyFailure<StageAAllocationFailureKind>;

template <typename T>
using StageAAllocationSuccess = FamilySuccess<T, StageAAllocationFailure>;
template <typename T>
using StageAAllocationRejected = FamilyRejected<T, StageAAllocationFailure>;
template <typename T>
using StageAAllocationResult = FamilyResult<T, StageAAllocationFailure>;

}  // namespace corvel::domain
