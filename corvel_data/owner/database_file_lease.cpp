#include "corvel_data/owner/database_file_lease.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <utility>

namespace corvel::data {
namespace {

std::unexpected<DatabaseOwnerFailure> leaseFailure(const char* code) {
    return std::unexpected(DatabaseOwnerFailure(QString::fromLatin1(code)));
}

QByteArray absoluteText(const QString& directory) {
    const QByteArray given = QFile::encodeName(directory);
    if (given.startsWith('/')) {
        return given;
    }
    return QFile::encodeName(QDir::currentPath()) + '/' + given;
}

// A text that no resolved path can equal: empty segments, ".", ".." or a trailing slash.
bool hasRedundantSegment(const QByteArray& absolute) {
    if (absolute.size() > 1 && absolute.endsWith('/')) {
        return true;
    }
    const QList<QByteArray> segments = absolute.mid(1).split('/');
    for (const QByteArray& segment : segments) {
        if (segment.isEmpty() && absolute != "/") {
            return true;
        }
        if (segment == "." || segment == "..") {
            return true;
        }
    }
    return false;
}

std::optional<QByteArray> realPath(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved) == nullptr) {
        return std::nullopt;
    }
    return QByteArray(resolved);
}

bool existsNoFollow(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// The directory must be reached without a symbolic link anywhere on its path. The deepest part
// that exists already is checked before anything is created, so a path through a link creates
// nothing at the link's target; the whole directory is checked again once it exists.
std::expected<QByteArray, DatabaseOwnerFailure> resolveDirectory(const QString& directory) {
    const QByteArray absolute = absoluteText(directory);
    if (hasRedundantSegment(absolute)) {
        return leaseFailure("workspace_path_redirected");
    }
    QByteArray existing = absolute;
    while (!existsNoFollow(existing)) {
        const qsizetype slash = existing.lastIndexOf('/');
        existing = slash <= 0 ? QByteArray("/") : existing.left(slash);
    }
    if (realPath(existing) != std::optional<QByteArray>(existing)) {
        return leaseFailure("workspace_path_redirected");
    }
    if (existing != absolute && !QDir().mkpath(QFile::decodeName(absolute))) {
        return leaseFailure("workspace_directory_unavailable");
    }
    const std::optional<QByteArray> real = realPath(absolute);
    if (!real) {
        return leaseFailure("workspace_directory_unavailable");
    }
    if (*real != absolute) {
        return leaseFailure("workspace_path_redirected");
    }
    struct stat status {};
    if (::stat(real->constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return leaseFailure("workspace_directory_unavailable");
    }
    return *real;
}

// open(O_NOFOLLOW) refuses a link at the path itself; the type is checked again on the open
// descriptor so nothing but a regular file is ever locked.
std::expected<int, DatabaseOwnerFailure> lockFile(const QByteArray& path) {
    const int descriptor =
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        return leaseFailure("owner_path_invalid");
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return leaseFailure("owner_path_invalid");
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        return descriptor;
    }
    const int reason = errno;
    ::close(descriptor);
    if (reason == EWOULDBLOCK || reason == EAGAIN) {
        return leaseFailure("workspace_in_use");
    }
    return leaseFailure("owner_lock_unavailable");
}

}  // namespace

std::expected<DatabaseFileLease, DatabaseOwnerFailure> DatabaseFileLease::acquire(
    const QString& directory) {
    return acquireNamed(directory, "database.owner");
}

std::expected<DatabaseFileLease, DatabaseOwnerFailure> DatabaseFileLease::acquireSetup(
    const QString& directory) {
    return acquireNamed(directory, "setup.lock");
}

std::expected<DatabaseFileLease, DatabaseOwnerFailure> DatabaseFileLease::acquireNamed(
    const QString& directory, const char* name) {
    // A zero byte would cut the path short in every system call.
    if (directory.contains(QChar(u'\0'))) {
        return leaseFailure("owner_path_invalid");
    }
    auto real = resolveDirectory(directory);
    if (!real) {
        return std::unexpected(real.error());
    }
    const QByteArray path = *real + '/' + name;
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return leaseFailure("owner_path_invalid");
    }
    auto descriptor = lockFile(path);
    if (!descriptor) {
        return std::unexpected(descriptor.error());
    }
    return DatabaseFileLease(QFile::decodeName(*real), *descriptor);
}

DatabaseFileLease::DatabaseFileLease(DatabaseFileLease&& other) noexcept
    : directory_(std::move(other.directory_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      released_(std::exchange(other.released_, true)) {}

DatabaseFileLease& DatabaseFileLease::operator=(DatabaseFileLease&& other) noexcept {
    if (this != &other) {
        (void)release();
        directory_ = std::move(other.directory_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        released_ = std::exchange(other.released_, true);
    }
    return *this;
}

DatabaseFileLease::~DatabaseFileLease() {
    (void)release();
}

std::expected<void, DatabaseOwnerFailure> DatabaseFileLease::release() {
    if (released_) {
        return {};
    }
    released_ = true;
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0) {
        return leaseFailure("owner_lock_release_failed");
    }
    return {};
}

}  // namespace corvel::data
