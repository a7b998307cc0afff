#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"

#include <variant>

namespace corvel::domain {

// Rule failures inside a repository query; they never reach the caller as detail.
enum class RepositoryQueryFailureKind { invalidCursor, invalidInput };

// A refused query carries no detail: the caller only learns that it was refused.
template <typename T>
using RepositoryQuerySuccess = FamilySuccess<T, std::monostate>;
template <typename T>
using RepositoryQueryRejected = FamilyRejected<T, std::monostate>;
template <typename T>
using RepositoryQueryResult = FamilyResult<T, std::monostate>;

}  // namespace corvel::domain
