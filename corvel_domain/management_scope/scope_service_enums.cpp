#include "corvel_domain/management_scope/scope_service_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry kArchivedScopeInclusionTexts[]{
    {ArchivedScopeInclusion::exclude, "exclude"},
    {ArchivedScopeInclusion::includeExplicitTarget, "include_explicit_target"},
};

}  // namespace

base::EnumTextTable enumTextTable(ArchivedScopeInclusion) {
    return {"ArchivedScopeInclusion", kArchivedScopeInclusionTexts};
}

QString archivedScopeInclusionWireText(ArchivedScopeInclusion inclusion) {
    return base::enumText(inclusion);
}

std::optional<ArchivedScopeInclusion> archivedScopeInclusionFromWireText(QStringView text) {
    return base::parseEnumText<ArchivedScopeInclusion>(text);
}

}  // namespace corvel::domain
