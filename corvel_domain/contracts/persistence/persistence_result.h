#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"

namespace corvel::domain {

// The generic family: portfolio root and settings, mortgages, audit events and the like.
template <typename T>
using PersistenceSuccess = FamilySuccess<T, PersistenceFailure>;
template <typename T>
using PersistenceRejected = FamilyRejected<T, PersistenceFailure>;
template <typename T>
using PersistenceResult = FamilyResult<T, PersistenceFailure>;

}  // namespace corvel::domain
