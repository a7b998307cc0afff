#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"

#include <QString>

#include <utility>

namespace corvel::workflows {

// Why the property management service refused an operation; the code is snake_case.
class PropertyManagementFailure {
public:
    PropertyManagementFailure(QString code, bool retryable)
        : code_(std::move(code)), retryable_(retryable) {}

    const QString& code() const { return code_; }
    bool retryable() const { return retryable_; }

    friend bool operator==(const PropertyManagementFailure&,
                           const PropertyManagementFailure&) = default;

private:
    QString code_;
    bool retryable_;
};

template <typename T>
using PropertyManagementSuccess = domain::FamilySuccess<T, PropertyManagementFailure>;
template <typename T>
using PropertyManagementRejected = domain::FamilyRejected<T, PropertyManagementFailure>;
template <typename T>
using PropertyManagementResult = domain::FamilyResult<T, PropertyManagementFailure>;

}  // namespace corvel::workflows
