#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the import repository (batches, previews, commits, rollbacks, listing mappings).
enum class ImportPersistenceFailureKind {
    invalidInput,
    notFound,
    conflict,
    duplicate,
    invalidTransition,
    mappingRequired,
    unsupportedProfile,
    cancelled,
    persistence
};

using ImportPersistenceFailure = FamilyFailureWithCause<ImportPersistenceFailureKind>;

template <typename T>
using ImportPersistenceSuccess = FamilySuccess<T, ImportPersistenceFailure>;
template <typename T>
using ImportPersistenceRejected = FamilyRejected<T, ImportPersistenceFailure>;
template <typename T>
using ImportPersistenceResult = FamilyResult<T, ImportPersistenceFailure>;

}  // namespace corvel::domain
