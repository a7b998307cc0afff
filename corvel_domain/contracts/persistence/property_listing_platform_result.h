#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the listing platform associations of properties.
enum class PropertyListingPlatformFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    portfolioMismatch,
    staleProperty,
    staleAssociation,
    cancelled,
    persistence
};

using PropertyListingPlatformFailure = FamilyFailureWithCause<PropertyListingPlatformFailureKind>;

template <typename T>
using PropertyListingPlatformSuccess = FamilySuccess<T, PropertyListingPlatformFailure>;
template <typename T>
using PropertyListingPlatformRejected = FamilyRejected<T, PropertyListingPlatformFailure>;
template <typename T>
using PropertyListingPlatformResult = FamilyResult<T, PropertyListingPlatformFailure>;

}  // namespace corvel::domain
