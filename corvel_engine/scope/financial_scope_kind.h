#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<FinancialScopeKind> {
    static constexpr std::string_view typeName = "FinancialScopeKind";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<FinancialScopeKind>, 5> values{{
        {FinancialScopeKind::portfolio, "portfolio", "portfolio"},
        {FinancialScopeKind::propertyGroup, "propertyGroup", "property_group"},
        {FinancialScopeKind::property, "property", "property"},
        {FinancialScopeKind::selectedProperties, "selectedProperties", "selected_properties"},
        {FinancialScopeKind::selectedGroups, "selectedGroups", "selected_groups"},
    }};
};
}  // namespace corvel::engine
