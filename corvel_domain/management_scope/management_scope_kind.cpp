#include "corvel_domain/management_scope/management_scope_kind.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<ManagementScopeKind, 4> names{{
    {ManagementScopeKind::portfolio, "portfolio"},
    {ManagementScopeKind::propertyGroup, "propertyGroup"},
    {ManagementScopeKind::property, "property"},
    {ManagementScopeKind::selectedProperties, "selectedProperties"},
}};

}  // namespace

QString managementScopeKindName(ManagementScopeKind kind) {
    return enumText(names, kind);
}

std::optional<ManagementScopeKind> managementScopeKindFromName(QStringView name) {
    return enumFromText(names, name);
}

}  // namespace corvel::domain
