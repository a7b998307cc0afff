#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class FinancialScopeKind {
    portfolio,
    propertyGroup,
    property,
    selectedProperties,
    selectedGroups,
};

inline base::EnumTextTable enumTextTable(FinancialScopeKind) {
    static constexpr base::EnumTextEntry texts[]{
        {FinancialScopeKind::portfolio, "portfolio"},
        {FinancialScopeKind::propertyGroup, "property_group", "propertyGroup"},
        {FinancialScopeKind::property, "property"},
        {FinancialScopeKind::selectedProperties, "selected_properties", "selectedProperties"},
        {FinancialScopeKind::selectedGroups, "selected_groups", "selectedGroups"},
    };
    return {"FinancialScopeKind", texts};
}
}  // namespace corvel::engine
