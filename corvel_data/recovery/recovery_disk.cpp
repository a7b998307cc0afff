#include "corvel_data/recovery/recovery_disk.h"

#include "corvel_base/crypto/sha256.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace corvel::data::recovery_disk {

namespace {

constexpr qsizetype kRecoveryDiskChunk = 1 << 20;

// Closes a descriptor on every path out of a function.
class RecoveryDiskFd {
public:
    explicit RecoveryDiskFd(int fd) : fd_(fd) {}
    RecoveryDiskFd(const RecoveryDiskFd&) = delete;
    RecoveryDiskFd& operator=(const RecoveryDiskFd&) = delete;
    ~RecoveryDiskFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting close's own errno (0 on success).
    int closeNow() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

RecoveryFileFailure recoveryDiskErrno(const char* operation, const QString& path) {
    return RecoveryFileFailure::fileSystem(QString::fromLatin1(operation), path, errno);
}

RecoveryResult<void> recoveryDiskWriteAll(int fd, const char* data, qsizetype size,
                                          const QString& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(recoveryDiskErrno("write", path));
        }
        data += written;
        size -= written;
    }
    return {};
}

}  // namespace

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) {
        return slash == 0 ? QStringLiteral("/") : QStringLiteral(".");
    }
    return path.left(slash);
}

QString join(const QString& directory, const QString& relative) {
    if (directory.endsWith(QLatin1Char('/'))) {
        return directory + relative;
    }
    return directory + QLatin1Char('/') + relative;
}

QString absoluteForm(const QString& path) {
    QString full = path;
    if (!full.startsWith(QLatin1Char('/'))) {
        full = QDir::currentPath() + QLatin1Char('/') + full;
    }
    QStringList kept;
    for (const QString& part : full.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        kept.append(part);
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

RecoveryResult<bool> occupied(const QString& path) {
    struct stat info {};
    if (::lstat(nativePath(path).constData(), &info) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    return std::unexpected(recoveryDiskErrno("lstat", path));
}

RecoveryResult<qint64> fileSize(const QString& path) {
    struct stat info {};
    if (::stat(nativePath(path).constData(), &info) != 0) {
        return std::unexpected(recoveryDiskErrno("stat", path));
    }
    return static_cast<qint64>(info.st_size);
}

RecoveryResult<StreamedHash> hashFile(const QString& path) {
    RecoveryDiskFd fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        return std::unexpected(recoveryDiskErrno("open", path));
    }
    base::Sha256 sha;
    QByteArray buffer(kRecoveryDiskChunk, Qt::Uninitialized);
    StreamedHash result;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(recoveryDiskErrno("read", path));
        }
        if (got == 0) {
            break;
        }
        sha.update(QByteArrayView(buffer.constData(), got));
        result.bytes += got;
    }
    result.hash = base::toLowerHex(sha.finish());
    return result;
}

void Disk::before(RecoveryFileOperation operation, const QString& path) const {
    if (hooks_.beforeChange) {
        hooks_.beforeChange(operation, path);
    }
}

RecoveryResult<void> Disk::makeDirectory(const QString& path, bool mustBeNew) const {
    before(RecoveryFileOperation::createDirectory, path);
    if (::mkdir(nativePath(path).constData(), 0700) == 0) {
        return {};
    }
    if (errno == EEXIST && !mustBeNew) {
        struct stat info {};
        if (::stat(nativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return {};
        }
        errno = EEXIST;
    }
    return std::unexpected(recoveryDiskErrno("mkdir", path));
}

RecoveryResult<void> Disk::makeDirectories(const QString& path) const {
    const QString absolute = absoluteForm(path);
    // Walk up to the first existing ancestor, then create downwards.
    QStringList missing;
    QString cursor = absolute;
    while (cursor != QLatin1String("/")) {
        struct stat info {};
        if (::stat(nativePath(cursor).constData(), &info) == 0) {
            break;
        }
        if (errno != ENOENT) {
            return std::unexpected(recoveryDiskErrno("stat", cursor));
        }
        missing.prepend(cursor);
        cursor = parentOf(cursor);
    }
    for (const QString& directory : missing) {
        if (auto made = makeDirectory(directory, false); !made) {
            return made;
        }
    }
    return {};
}

RecoveryResult<void> Disk::syncDirectory(const QString& path) const {
    before(RecoveryFileOperation::syncDirectory, path);
    RecoveryDiskFd fd(
        ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        return std::unexpected(recoveryDiskErrno("open directory", path));
    }
    if (::fsync(fd.get()) != 0) {
        return std::unexpected(recoveryDiskErrno("fsync directory", path));
    }
    return {};
}

RecoveryResult<void> Disk::renameNoReplace(const QString& from, const QString& to) const {
    before(RecoveryFileOperation::rename, to);
    if (::renameat2(AT_FDCWD, nativePath(from).constData(), AT_FDCWD, nativePath(to).constData(),
                    RENAME_NOREPLACE) != 0) {
        return std::unexpected(recoveryDiskErrno("rename", from + QStringLiteral(" -> ") + to));
    }
    return {};
}

RecoveryResult<void> Disk::link(const QString& from, const QString& to) const {
    before(RecoveryFileOperation::linkFile, to);
    if (::link(nativePath(from).constData(), nativePath(to).constData()) != 0) {
        return std::unexpected(recoveryDiskErrno("link", to));
    }
    return {};
}

RecoveryResult<void> Disk::removeFile(const QString& path) const {
    before(RecoveryFileOperation::removeFile, path);
    if (::unlink(nativePath(path).constData()) != 0) {
        return std::unexpected(recoveryDiskErrno("unlink", path));
    }
    return {};
}

RecoveryResult<void> Disk::removeDirectory(const QString& path) const {
    before(RecoveryFileOperation::removeDirectory, path);
    if (::rmdir(nativePath(path).constData()) != 0) {
        return std::unexpected(recoveryDiskErrno("rmdir", path));
    }
    return {};
}

RecoveryResult<void> Disk::writeNewFile(const QString& path, const QByteArray& bytes) const {
    before(RecoveryFileOperation::createFile, path);
    RecoveryDiskFd fd(::open(nativePath(path).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        return std::unexpected(recoveryDiskErrno("create", path));
    }
    before(RecoveryFileOperation::writeFile, path);
    if (auto written = recoveryDiskWriteAll(fd.get(), bytes.constData(), bytes.size(), path);
        !written) {
        return written;
    }
    before(RecoveryFileOperation::syncFile, path);
    if (::fsync(fd.get()) != 0) {
        return std::unexpected(recoveryDiskErrno("fsync", path));
    }
    if (const int error = fd.closeNow(); error != 0) {
        return std::unexpected(
            RecoveryFileFailure::fileSystem(QStringLiteral("close"), path, error));
    }
    return {};
}

RecoveryResult<void> Disk::copyBytes(const QString& source, const QString& target) const {
    RecoveryDiskFd in(::open(nativePath(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0) {
        return std::unexpected(recoveryDiskErrno("open", source));
    }
    before(RecoveryFileOperation::createFile, target);
    RecoveryDiskFd out(::open(nativePath(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0) {
        return std::unexpected(recoveryDiskErrno("create", target));
    }
    QByteArray buffer(kRecoveryDiskChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(recoveryDiskErrno("read", source));
        }
        if (got == 0) {
            break;
        }
        before(RecoveryFileOperation::writeFile, target);
        if (auto written = recoveryDiskWriteAll(out.get(), buffer.constData(), got, target);
            !written) {
            return written;
        }
    }
    before(RecoveryFileOperation::syncFile, target);
    if (::fsync(out.get()) != 0) {
        return std::unexpected(recoveryDiskErrno("fsync", target));
    }
    if (const int error = out.closeNow(); error != 0) {
        return std::unexpected(
            RecoveryFileFailure::fileSystem(QStringLiteral("close"), target, error));
    }
    return {};
}

}  // namespace corvel::data::recovery_disk
