#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"

namespace corvel::domain {

// Answers of the configuration history repository (dashboards, saved comparisons and rankings).
enum class ConfigurationHistoryFailureKind {
    invalidInput,
    notFound,
    archived,
    conflict,
    persistence
};

using ConfigurationHistoryFailure = FamilyFailureWithCause<ConfigurationHistoryFailureKind>;

template <typename T>
using ConfigurationHistorySuccess = FamilySuccess<T, ConfigurationHistoryFailure>;
template <typename T>
using ConfigurationHistoryRejected = FamilyRejected<T, ConfigurationHistoryFailure>;
template <typename T>
using ConfigurationHistoryResult = FamilyResult<T, ConfigurationHistoryFailure>;

}  // namespace corvel::domain
