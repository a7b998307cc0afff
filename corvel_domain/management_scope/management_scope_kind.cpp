#include "corvel_domain/management_scope/management_scope_kind.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry kScopeKindNames[]{
    {ManagementScopeKind::portfolio, "portfolio"},
    {ManagementScopeKind::propertyGroup, "propertyGroup"},
    {ManagementScopeKind::property, "property"},
    {ManagementScopeKind::selectedProperties, "selectedProperties"},
};

}  // namespace

base::EnumTextTable enumTextTable(ManagementScopeKind) {
    return {"ManagementScopeKind", kScopeKindNames};
}

QString managementScopeKindName(ManagementScopeKind kind) {
    return base::enumText(kind);
}

std::optional<ManagementScopeKind> managementScopeKindFromName(QStringView name) {
    return base::parseEnumText<ManagementScopeKind>(name);
}

}  // namespace corvel::domain
