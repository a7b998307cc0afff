#pragma once

#include "corvel_domain/core/enum_names.h"

#include <QString>

namespace corvel::domain {

enum class PropertyListingPlatformKind { builtIn, custom };

inline constexpr EnumTexts<PropertyListingPlatformKind, 2> propertyListingPlatformKindNames{{
    {PropertyListingPlatformKind::builtIn, "builtIn"},
    {PropertyListingPlatformKind::custom, "custom"},
}};

// A booking platform as a listing names it: its key, its label and whether it is built in.
struct PropertyListingPlatformDefinition {
    QString key;
    QString label;
    PropertyListingPlatformKind kind;

    friend bool operator==(const PropertyListingPlatformDefinition&,
                           const PropertyListingPlatformDefinition&) = default;
};

}  // namespace corvel::domain
