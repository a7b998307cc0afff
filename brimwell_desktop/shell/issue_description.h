#pragma once

#include "brimwell_desktop/access/workspace_access_record.h"

#include <QString>

#include <optional>

namespace brimwell::desktop {

// The sentence the owner reads for an access issue; `initialized` where a workspace is already
// open. No issue reads like a failed check.
QString issueDescription(std::optional<AccessIssue> issue, bool initialized = false);

}  // namespace brimwell::desktop
