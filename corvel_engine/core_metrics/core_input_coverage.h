#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// The caller's statement of whether the records it passes are all the records
// of the scope and period.
enum class CoreInputCoverage {
    complete,
    incomplete,
    unknown,
};

inline base::EnumTextTable enumTextTable(CoreInputCoverage) {
    static constexpr base::EnumTextEntry texts[]{
        {CoreInputCoverage::complete, "complete"},
        {CoreInputCoverage::incomplete, "incomplete"},
        {CoreInputCoverage::unknown, "unknown"},
    };
    return {"CoreInputCoverage", texts};
}

}  // namespace corvel::engine
