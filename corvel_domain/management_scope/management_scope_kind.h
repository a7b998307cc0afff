#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Stored by value name.
enum class ManagementScopeKind { portfolio, propertyGroup, property, selectedProperties };

QString managementScopeKindName(ManagementScopeKind kind);
std::optional<ManagementScopeKind> managementScopeKindFromName(QStringView name);

}  // namespace corvel::domain
