#include "host/keychain_locks.h"

#include "host/private_storage.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell::host {

namespace {

// Creates each missing folder of `relativePath` below `root` with mode 0700
// (set explicitly, so a restrictive umask cannot leave it unusable).
bool makeKeychainLockFolders(const QString& root, const QString& relativePath) {
    QString path = root;
    for (const QString& part : relativePath.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) == 0) {
            if (::chmod(native.constData(), 0700) != 0) {
                return false;
            }
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool lockFolderOwnedPrivately(const struct stat& status) {
    return status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

}  // namespace

KeychainLock::KeychainLock(KeychainLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

KeychainLock& KeychainLock::operator=(KeychainLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

KeychainLock::~KeychainLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

std::expected<KeychainLockDirectory, KeychainLockFailure> KeychainLockDirectory::open(
    const std::optional<QString>& supportRoot, const QString& relativePath) {
    const std::optional<QString> root = supportRoot ? supportRoot : private_storage::dataRoot();
    if (!root || !QDir::isAbsolutePath(*root) || !QDir().mkpath(*root)) {
        return std::unexpected(KeychainLockFailure::unavailable);
    }
    const QString relative = QLatin1String(private_storage::folderName) + u'/' + relativePath;
    if (!makeKeychainLockFolders(*root, relative)) {
        return std::unexpected(KeychainLockFailure::unavailable);
    }
    const QString path = *root + u'/' + relative;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(KeychainLockFailure::unavailable);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !lockFolderOwnedPrivately(status)) {
        ::close(fd);
        return std::unexpected(KeychainLockFailure::unavailable);
    }
    return KeychainLockDirectory(fd, path);
}

KeychainLockDirectory::KeychainLockDirectory(KeychainLockDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

KeychainLockDirectory& KeychainLockDirectory::operator=(KeychainLockDirectory&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

KeychainLockDirectory::~KeychainLockDirectory() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<KeychainLock, KeychainLockFailure> KeychainLockDirectory::lock(
    const QString& fileName) const {
    const int fd = ::openat(fd_, QFile::encodeName(fileName).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(KeychainLockFailure::unavailable);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !lockFolderOwnedPrivately(status) || status.st_nlink != 1) {
        ::close(fd);
        return std::unexpected(KeychainLockFailure::unavailable);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(error == EWOULDBLOCK ? KeychainLockFailure::busy
                                                    : KeychainLockFailure::unavailable);
    }
    return KeychainLock(fd);
}

}  // namespace brimwell::host
