#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Stored by value name.
enum class ManagementScopeKind { portfolio, propertyGroup, property, selectedProperties };

QString managementScopeKindName(ManagementScopeKind kind);
std::optional<ManagementScopeKind> managementScopeKindFromName(QStringView name);

base::EnumTextTable enumTextTable(ManagementScopeKind);

}  // namespace corvel::domain
