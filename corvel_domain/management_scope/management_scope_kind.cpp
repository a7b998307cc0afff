#include "corvel_domain/management_scope/management_scope_kind.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<ManagementScopeKind, 4> kScopeKindNames{{
    {ManagementScopeKind::portfolio, "portfolio"},
    {ManagementScopeKind::propertyGroup, "propertyGroup"},
    {ManagementScopeKind::property, "property"},
    {ManagementScopeKind::selectedProperties, "selectedProperties"},
}};

}  // namespace

QString managementScopeKindName(ManagementScopeKind kind) {
    return enumText(kScopeKindNames, kind);
}

std::optional<ManagementScopeKind> managementScopeKindFromName(QStringView name) {
    return enumFromText(kScopeKindNames, name);
}

}  // namespace corvel::domain
