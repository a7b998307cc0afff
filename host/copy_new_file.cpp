#include "host/copy_new_file.h"

#include "corvel_base/crypto/secure_random.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell::host {

namespace {

constexpr qsizetype copyChunkBytes = 1048576;

class CopyNewFileDescriptor {
public:
    explicit CopyNewFileDescriptor(int fd) : fd_(fd) {}
    CopyNewFileDescriptor(const CopyNewFileDescriptor&) = delete;
    CopyNewFileDescriptor& operator=(const CopyNewFileDescriptor&) = delete;
    ~CopyNewFileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close itself failed.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool writeAllToCopy(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Moves the finished temporary file to its name without replacing anything.
int publishWithoutReplacing(int directory, const QByteArray& temporary, const QByteArray& name) {
    if (::renameat2(directory, temporary.constData(), directory, name.constData(),
                    RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    if (::linkat(directory, temporary.constData(), directory, name.constData(), 0) != 0) {
        return errno;
    }
    ::unlinkat(directory, temporary.constData(), 0);
    return 0;
}

}  // namespace

std::expected<void, int> copyNewFile(const QString& source, const QString& destination) {
    const QFileInfo target(destination);
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty() || name == "." || name == "..") {
        return std::unexpected(EINVAL);
    }
    CopyNewFileDescriptor directory(::open(QFile::encodeName(target.absolutePath()).constData(),
                                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        return std::unexpected(errno);
    }
    // Fail before copying anything when the name is taken; the final move
    // refuses a name taken meanwhile.
    struct stat existing {};
    if (::fstatat(directory.get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return std::unexpected(EEXIST);
    }
    if (errno != ENOENT) {
        return std::unexpected(errno);
    }

    const QByteArray temporary =
        ".brimwell-export-" + corvel::base::secureRandomBytes(8).toHex() + ".part";
    CopyNewFileDescriptor output(::openat(directory.get(), temporary.constData(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                          0600));
    if (!output.valid()) {
        return std::unexpected(errno);
    }
    const auto fail = [&](int error) -> std::expected<void, int> {
        ::unlinkat(directory.get(), temporary.constData(), 0);
        return std::unexpected(error);
    };
    if (::fchmod(output.get(), 0600) != 0) {
        return fail(errno);
    }
    CopyNewFileDescriptor input(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!input.valid()) {
        return fail(errno);
    }
    const auto buffer = std::make_unique<char[]>(copyChunkBytes);
    for (;;) {
        const ssize_t got = ::read(input.get(), buffer.get(), copyChunkBytes);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        if (got == 0) {
            break;
        }
        if (!writeAllToCopy(output.get(), buffer.get(), got)) {
            return fail(errno);
        }
    }
    if (::fsync(output.get()) != 0 || output.close() != 0) {
        return fail(errno);
    }
    if (const int error = publishWithoutReplacing(directory.get(), temporary, name)) {
        return fail(error);
    }
    if (::fsync(directory.get()) != 0) {
        // The new file is ours and may not survive a crash: take it back.
        const int error = errno;
        ::unlinkat(directory.get(), name.constData(), 0);
        return std::unexpected(error);
    }
    return {};
}

}  // namespace brimwell::host
