#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the document and attachment repository.
enum class DocumentPersistenceFailureKind {
    invalidInput,
    notFound,
    conflict,
    duplicate,
    invalidTransition,
    cancelled,
    persistence
};

using DocumentPersistenceFailure = FamilyFailureWithCause<DocumentPersistenceFailureKind>;

template <typename T>
using DocumentPersistenceSuccess = FamilySuccess<T, DocumentPersistenceFailure>;
template <typename T>
using DocumentPersistenceRejected = FamilyRejected<T, DocumentPersistenceFailure>;
template <typename T>
using DocumentPersistenceResult = FamilyResult<T, DocumentPersistenceFailure>;

}  // namespace corvel::domain
