#pragma once

#include <QString>

#include <optional>

namespace brimwell::desktop {

// Where an active copied workspace stands: its environment and dataset generation.
struct ActivationCheckpoint {
    QString environment;
    QString datasetGeneration;

    friend bool operator==(const ActivationCheckpoint&, const ActivationCheckpoint&) = default;
};

// Why the personal workspace needs attention. The last four lock it.
enum class AccessIssue {
    connectionLost,
    storageFull,
    incomingDataRejected,
    updateRequired,
    deviceKeyMissing,
    localIntegrityFailure,
    workspaceLocationUnavailable,
    workspaceInUse,
    authorityUnavailable,
};

bool isBlockingAccessIssue(AccessIssue issue);

// What the workspace access authority knows now. The default value is the empty record, the
// answer when nothing is known (not enrolled, being reset, closed).
struct WorkspaceAccessRecord {
    std::optional<ActivationCheckpoint> checkpoint;
    // The environment of the verified membership while a first copy is prepared or runs.
    std::optional<QString> environment;
    // The stage of a running first copy.
    std::optional<QString> stage;
    std::optional<AccessIssue> issue;
    qint64 pendingRecords = 0;
    bool connected = false;

    friend bool operator==(const WorkspaceAccessRecord&, const WorkspaceAccessRecord&) = default;
};

}  // namespace brimwell::desktop
