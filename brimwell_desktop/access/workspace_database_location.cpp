#include "brimwell_desktop/access/workspace_database_location.h"

#include "brimwell_desktop/platform/method_channel.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>

#include <sys/stat.h>

#include <memory>

namespace brimwell::desktop {
namespace {

using Failure = WorkspaceLocationFailure;

WorkspaceLocationResult locationOwnerFailure(const char* code) {
    return std::unexpected(Failure{Failure::Kind::owner, QString::fromLatin1(code)});
}

QFuture<WorkspaceLocationResult> locationReady(WorkspaceLocationResult result) {
    QPromise<WorkspaceLocationResult> promise;
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return promise.future();
}

// Asks the host for the private root and hands the answer, checked, to `next` on the main thread.
void locationPrivateRoot(const platform::MessengerEndpoint& messenger,
                         std::function<void(WorkspaceLocationResult)> next) {
    const platform::MethodChannel channel(messenger, WorkspaceDatabaseLocation::channelName);
    channel.invokeMethod(
        QStringLiteral("productionSupportDirectory"), {},
        [next = std::move(next)](const platform::MethodReply& reply) {
            // A channel error, an unanswered channel and anything but a non-empty absolute path
            // all mean the same to the user: there is no private storage.
            const QString* path = reply.isSuccess() ? reply.value().toString() : nullptr;
            if (path == nullptr || path->isEmpty() || !QDir::isAbsolutePath(*path)) {
                next(locationOwnerFailure("private_storage_unavailable"));
                return;
            }
            next(*path);
        });
}

WorkspaceLocationResult locationManagedRoot(const QString& privateRoot) {
    if (!QDir().mkpath(privateRoot)) {
        return std::unexpected(
            Failure{Failure::Kind::fileSystem, QStringLiteral("create_directory_failed")});
    }
    const QString resolved = QFileInfo(privateRoot).canonicalFilePath();
    if (resolved.isEmpty()) {
        return std::unexpected(
            Failure{Failure::Kind::fileSystem, QStringLiteral("resolve_directory_failed")});
    }
    return resolved;
}

// A missing entry passes; anything but a plain directory that resolves to itself is redirected.
bool locationEntryAccepted(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISDIR(status.st_mode)) {
        return false;
    }
    QString resolved = QFileInfo(path).canonicalFilePath();
    QString absolute = QFileInfo(path).absoluteFilePath();
    resolved.replace(QLatin1Char('\\'), QLatin1Char('/'));
    absolute.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !resolved.isEmpty() && resolved == absolute;
}

}  // namespace

WorkspaceDatabaseLocation::WorkspaceDatabaseLocation(platform::MessengerEndpoint messenger)
    : messenger_(std::move(messenger)) {}

std::expected<QString, WorkspaceLocationFailure> WorkspaceDatabaseLocation::personalName(
    const QString& environment, const QString& device) {
    for (const QString& id : {environment, device}) {
        if (const auto check = corvel::sync::hexDigest(corvel::sync::CanonicalValue(id)); !check) {
            return std::unexpected(Failure{Failure::Kind::protocol, check.error().code});
        }
    }
    const auto digest = corvel::sync::contentDigest(
        u"personal_workspace_location",
        corvel::sync::CanonicalMap{{QStringLiteral("device"), device},
                                   {QStringLiteral("environment"), environment}});
    if (!digest) {
        return std::unexpected(Failure{Failure::Kind::protocol, digest.error().code});
    }
    return digest->left(32);
}

QFuture<WorkspaceLocationResult> WorkspaceDatabaseLocation::managedRoot() const {
    auto promise = std::make_shared<QPromise<WorkspaceLocationResult>>();
    promise->start();
    auto future = promise->future();
    locationPrivateRoot(messenger_, [promise](WorkspaceLocationResult root) {
        promise->addResult(root ? locationManagedRoot(*root) : root);
        promise->finish();
    });
    return future;
}

QFuture<WorkspaceLocationResult> WorkspaceDatabaseLocation::personal(const QString& environment,
                                                                     const QString& device) const {
    // The ids are checked before anything is asked of the host or the file system.
    auto name = personalName(environment, device);
    if (!name) {
        return locationReady(std::unexpected(name.error()));
    }
    auto promise = std::make_shared<QPromise<WorkspaceLocationResult>>();
    promise->start();
    auto future = promise->future();
    locationPrivateRoot(messenger_, [promise, name = *name](WorkspaceLocationResult root) {
        if (root) {
            root = locationManagedRoot(*root);
        }
        if (root) {
            const QString parent = *root + QStringLiteral("/w");
            const QString directory = parent + QLatin1Char('/') + name;
            if (!locationEntryAccepted(parent) || !locationEntryAccepted(directory)) {
                root = locationOwnerFailure("workspace_path_redirected");
            } else {
                root = directory;
            }
        }
        promise->addResult(std::move(root));
        promise->finish();
    });
    return future;
}

}  // namespace brimwell::desktop
