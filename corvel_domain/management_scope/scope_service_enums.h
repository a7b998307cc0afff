#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Whether a scope whose own listing or group is archived still shows it. The wire text ends
// the scope option keys ("<kind>|<target id>|<inclusion>").
enum class ArchivedScopeInclusion { exclude, includeExplicitTarget };

QString archivedScopeInclusionWireText(ArchivedScopeInclusion inclusion);
std::optional<ArchivedScopeInclusion> archivedScopeInclusionFromWireText(QStringView text);

// Only `ready` carries a usable scope.
enum class ActiveScopePhase { loading, ready, failed };

// How a saved analysis finds its scope: `followCurrent` takes whatever scope is active.
enum class SavedScopeResolutionMode { followCurrent };

base::EnumTextTable enumTextTable(ArchivedScopeInclusion);

}  // namespace corvel::domain
