#include "brimwell_desktop/shell/issue_description.h"

namespace brimwell::desktop {

QString issueDescription(std::optional<AccessIssue> issue, bool initialized) {
    switch (issue.value_or(AccessIssue::authorityUnavailable)) {
        case AccessIssue::connectionLost:
            return initialized ? QStringLiteral(
                                     "The connection is unavailable. Local records remain "
                                     "available while changes wait for a trusted peer.")
                               : QStringLiteral(
                                     "The connection was interrupted. Keep both devices "
                                     "available, then check again. Incomplete setup "
                                     "stays locked.");
        case AccessIssue::storageFull:
            return initialized ? QStringLiteral(
                                     "There is not enough storage to complete incoming "
                                     "sync. Free some space before trying again. Existing "
                                     "data is preserved.")
                               : QStringLiteral(
                                     "There is not enough free storage to finish setup. "
                                     "Free some space, then check again.");
        case AccessIssue::incomingDataRejected:
            return QStringLiteral(
                "The incoming workspace could not be verified. No unverified data "
                "is activated. Your phone records are preserved.");
        case AccessIssue::updateRequired:
            return QStringLiteral(
                "The apps use incompatible sync versions. Update Brimwell on both "
                "devices before retrying.");
        case AccessIssue::deviceKeyMissing:
            return QStringLiteral(
                "This desktop needs phone authorization before it can sync again. "
                "Existing verified local records remain available offline.");
        case AccessIssue::localIntegrityFailure:
            return QStringLiteral(
                "The local workspace could not pass its safety checks. Personal "
                "records are locked until recovery verifies the stored data.");
        case AccessIssue::workspaceLocationUnavailable:
            return QStringLiteral(
                "The saved workspace location needs attention. No replacement "
                "workspace will be created.");
        case AccessIssue::workspaceInUse:
            return QStringLiteral(
                "Another Brimwell window is using this workspace. Close that "
                "window, then check again.");
        case AccessIssue::authorityUnavailable:
            break;
    }
    return QStringLiteral(
        "The local workspace could not be checked. Check again to retry "
        "safely. Your existing data is preserved.");
}

}  // namespace brimwell::desktop
