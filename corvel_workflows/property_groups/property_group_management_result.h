#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"

#include <QString>

#include <utility>

namespace corvel::workflows {

// Why a group list, edit, archive, restore, reorder or delete was refused: a stable snake_case
// code the desktop turns into a sentence.
class PropertyGroupManagementFailure {
public:
    explicit PropertyGroupManagementFailure(QString code) : code_(std::move(code)) {}

    const QString& code() const { return code_; }

    friend bool operator==(const PropertyGroupManagementFailure&,
                           const PropertyGroupManagementFailure&) = default;

private:
    QString code_;
};

template <typename T>
using PropertyGroupManagementSuccess = domain::FamilySuccess<T, PropertyGroupManagementFailure>;
template <typename T>
using PropertyGroupManagementRejected = domain::FamilyRejected<T, PropertyGroupManagementFailure>;
template <typename T>
using PropertyGroupManagementResult = domain::FamilyResult<T, PropertyGroupManagementFailure>;

// The code unchanged when it is a lower-case ASCII letter followed by at most 79 lower-case
// letters, digits or underscores; otherwise (an empty code included)
// "property_group_operation_failed". Keeps codes the desktop cannot map from reaching it.
QString propertyGroupStableCode(const QString& code);

// A rejection of any value type with the code under the stable code rule.
template <typename T>
PropertyGroupManagementResult<T> propertyGroupRejected(const QString& code) {
    return PropertyGroupManagementRejected<T>(
        PropertyGroupManagementFailure(propertyGroupStableCode(code)));
}

}  // namespace corvel::workflows
