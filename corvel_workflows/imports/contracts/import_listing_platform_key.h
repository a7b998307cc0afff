#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>

namespace corvel::workflows {

// The booking platform of a certified CSV profile. Its text is the key ("airbnb"); the debug
// text is "ImportListingPlatformKey.airbnb".
enum class ImportListingPlatformKey { airbnb };

base::EnumTextTable enumTextTable(ImportListingPlatformKey);

QString importListingPlatformKeyText(ImportListingPlatformKey key);
QString importListingPlatformDisplayName(ImportListingPlatformKey key);

}  // namespace corvel::workflows
