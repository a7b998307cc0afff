#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// Whether archived listings take part in a calculation over a scope.
enum class ArchiveRule {
    excludeArchived,
    includeArchived,
};

template <>
struct EnumTexts<ArchiveRule> {
    static constexpr std::string_view typeName = "ArchiveRule";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ArchiveRule>, 2> values{{
        {ArchiveRule::excludeArchived, "excludeArchived", "exclude_archived"},
        {ArchiveRule::includeArchived, "includeArchived", "include_archived"},
    }};
};
}  // namespace corvel::engine
