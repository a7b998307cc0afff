#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the scope repository (properties, groups, memberships, covers, buildings, scopes).
enum class ScopeFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    portfolioMismatch,
    persistence
};

using ScopeFailure = FamilyFailureWithCause<ScopeFailureKind>;

template <typename T>
using ScopeSuccess = FamilySuccess<T, ScopeFailure>;
template <typename T>
using ScopeRejected = FamilyRejected<T, ScopeFailure>;
template <typename T>
using ScopeResult = FamilyResult<T, ScopeFailure>;

}  // namespace corvel::domain
