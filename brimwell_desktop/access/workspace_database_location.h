#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"

#include <QFuture>
#include <QString>

#include <expected>

namespace brimwell::desktop {

// Why a location could not be had: an owner failure ("private_storage_unavailable",
// "workspace_path_redirected"), the wire protocol's hex failure ("invalid_digest") for a bad
// id, or a file system failure creating the managed root.
struct WorkspaceLocationFailure {
    enum class Kind { owner, protocol, fileSystem };
    Kind kind = Kind::owner;
    QString code;

    friend bool operator==(const WorkspaceLocationFailure&,
                           const WorkspaceLocationFailure&) = default;
};

using WorkspaceLocationResult = std::expected<QString, WorkspaceLocationFailure>;

// Finds the directories of the desktop's private data: the managed root the host assigns to
// the production channel, and the personal directory of one environment and one device below
// it ("<managed root>/w/<32 hex digits>"). Nothing is cached: every call asks the host and
// checks the file system again, so a personal directory that a link would move elsewhere is
// refused when it is asked for.
class WorkspaceDatabaseLocation {
public:
    static constexpr const char* channelName = "app.brimwell.desktop/paths.v1";

    explicit WorkspaceDatabaseLocation(platform::MessengerEndpoint messenger);

    // The managed root, created with its missing parents, symbolic links resolved.
    QFuture<WorkspaceLocationResult> managedRoot() const;
    // The personal directory of an environment and a device (each 64 lower-case hex digits);
    // not created.
    QFuture<WorkspaceLocationResult> personal(const QString& environment,
                                              const QString& device) const;

    // The 32-digit folder name of an environment and a device.
    static std::expected<QString, WorkspaceLocationFailure> personalName(const QString& environment,
                                                                         const QString& device);

private:
    platform::MessengerEndpoint messenger_;
};

}  // namespace brimwell::desktop
