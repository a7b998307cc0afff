#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

namespace corvel::domain {

// Rebuilds the stored scope of a local metric target or date tag assignment from its kind name
// and target id: "portfolio" without a target gives the portfolio scope, "propertyGroup" and
// "property" with a canonical id give that scope. Any other kind, or a target that does not fit
// the kind, is the format error "unsupported_persisted_scope"; a target id that is not a
// canonical id is the format error "Invalid canonical UUIDv7 domain ID.".
std::expected<ManagementScopeDescriptor, DomainError> analysisScopeFromPersisted(
    QStringView kindName, const std::optional<QString>& targetId);

// Whether a target or tag assignment may be bound to a scope of this kind.
bool isAnalysisScopeKind(ManagementScopeKind kind);

}  // namespace corvel::domain
