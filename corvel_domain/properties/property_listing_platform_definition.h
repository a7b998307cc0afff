#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>

namespace corvel::domain {

enum class PropertyListingPlatformKind { builtIn, custom };

inline base::EnumTextTable enumTextTable(PropertyListingPlatformKind) {
    static constexpr base::EnumTextEntry texts[]{
        {PropertyListingPlatformKind::builtIn, "builtIn"},
        {PropertyListingPlatformKind::custom, "custom"},
    };
    return {"PropertyListingPlatformKind", texts};
}

// A booking platform as a listing names it: its key, its label and whether it is built in.
struct PropertyListingPlatformDefinition {
    QString key;
    QString label;
    PropertyListingPlatformKind kind;

    friend bool operator==(const PropertyListingPlatformDefinition&,
                           const PropertyListingPlatformDefinition&) = default;
};

}  // namespace corvel::domain
