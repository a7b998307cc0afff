#include "brimwell_desktop/access/workspace_access_record.h"

namespace brimwell::desktop {

bool isBlockingAccessIssue(AccessIssue issue) {
    switch (issue) {
        case AccessIssue::localIntegrityFailure:
        case AccessIssue::workspaceLocationUnavailable:
        case AccessIssue::workspaceInUse:
        case AccessIssue::authorityUnavailable:
            return true;
        default:
            return false;
    }
}

}  // namespace brimwell::desktop
