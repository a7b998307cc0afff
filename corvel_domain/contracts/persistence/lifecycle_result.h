#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of archive, restore and delete previews and commits.
enum class LifecycleFailureKind {
    invalidInput,
    notFound,
    conflict,
    stalePreview,
    referencesRemain,
    cancelled,
    persistence
};

using LifecycleFailure = FamilyFailure<LifecycleFailureKind>;

template <typename T>
using LifecycleSuccess = FamilySuccess<T, LifecycleFailure>;
template <typename T>
using LifecycleRejected = FamilyRejected<T, LifecycleFailure>;
template <typename T>
using LifecycleResult = FamilyResult<T, LifecycleFailure>;

}  // namespace corvel::domain
