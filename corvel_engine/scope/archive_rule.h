#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// Whether archived listings take part in a calculation over a scope.
enum class ArchiveRule {
    excludeArchived,
    includeArchived,
};

inline base::EnumTextTable enumTextTable(ArchiveRule) {
    static constexpr base::EnumTextEntry texts[]{
        {ArchiveRule::excludeArchived, "exclude_archived", "excludeArchived"},
        {ArchiveRule::includeArchived, "include_archived", "includeArchived"},
    };
    return {"ArchiveRule", texts};
}
}  // namespace corvel::engine
