#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the property use profile and weekend configuration repository.
enum class PropertyUseFailureKind { invalidInput, notFound, conflict, persistence };

using PropertyUseFailure = FamilyFailureWithCause<PropertyUseFailureKind>;

template <typename T>
using PropertyUseSuccess = FamilySuccess<T, PropertyUseFailure>;
template <typename T>
using PropertyUseRejected = FamilyRejected<T, PropertyUseFailure>;
template <typename T>
using PropertyUseResult = FamilyResult<T, PropertyUseFailure>;

}  // namespace corvel::domain
