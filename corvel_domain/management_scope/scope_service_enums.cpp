#include "corvel_domain/management_scope/scope_service_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<ArchivedScopeInclusion, 2> wireTexts{{
    {ArchivedScopeInclusion::exclude, "exclude"},
    {ArchivedScopeInclusion::includeExplicitTarget, "include_explicit_target"},
}};

}  // namespace

QString archivedScopeInclusionWireText(ArchivedScopeInclusion inclusion) {
    return enumText(wireTexts, inclusion);
}

std::optional<ArchivedScopeInclusion> archivedScopeInclusionFromWireText(QStringView text) {
    return enumFromText(wireTexts, text);
}

}  // namespace corvel::domain
