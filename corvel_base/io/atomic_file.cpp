#include "corvel_base/io/atomic_file.h"

#include "corvel_base/crypto/secure_random.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::base {

namespace {

constexpr int kStagingAttempts = 16;
// Leaves room for ".", ".<16 hex>.tmp" within the 255-byte name limit.
constexpr qsizetype kMaxNameBytesInStaging = 200;

QString stepName(AtomicFileStep step) {
    switch (step) {
        case AtomicFileStep::createStaging:
            return QStringLiteral("creating staging file");
        case AtomicFileStep::setPermissions:
            return QStringLiteral("setting permissions of");
        case AtomicFileStep::write:
            return QStringLiteral("writing");
        case AtomicFileStep::syncFile:
            return QStringLiteral("syncing");
        case AtomicFileStep::closeFile:
            return QStringLiteral("closing");
        case AtomicFileStep::rename:
            return QStringLiteral("renaming");
        case AtomicFileStep::syncDirectory:
            return QStringLiteral("syncing directory");
    }
    return QStringLiteral("writing");
}

QByteArray randomSuffix() {
    std::array<std::uint8_t, 8> random{};
    fillSecureRandom(std::span<std::uint8_t>(random));
    return QByteArray(reinterpret_cast<const char*>(random.data()), random.size()).toHex();
}

// Owns the staging file until it has been renamed: closes and removes it on
// every early return.
class Staging {
public:
    Staging() = default;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!path.isEmpty()) {
            ::unlink(path.constData());
        }
    }

    int fd = -1;
    QByteArray path;  // cleared once renamed
};

class Writer {
public:
    explicit Writer(const AtomicFileOptions& options) : options_(options) {}

    // Returns errno of the injected fault, or 0.
    int injected(AtomicFileStep step) const {
        return options_.faults.failAt ? options_.faults.failAt(step) : 0;
    }

    std::unexpected<AtomicFileError> fail(AtomicFileStep step, int error,
                                          const QByteArray& path) const {
        return std::unexpected(AtomicFileError{step, error, QFile::decodeName(path)});
    }

    std::expected<void, AtomicFileError> run(const QString& target, QByteArrayView bytes) {
        const QFileInfo info(target);
        const QByteArray name = QFile::encodeName(info.fileName());
        if (target.isEmpty() || name.isEmpty() || name == "." || name == "..") {
            return fail(AtomicFileStep::createStaging, EINVAL, QFile::encodeName(target));
        }
        const QByteArray directory = QFile::encodeName(info.absolutePath());
        const QByteArray targetPath = directory + '/' + name;
        const QByteArray stagingPrefix = directory + "/." + name.left(kMaxNameBytesInStaging) + '.';

        Staging staging;
        if (auto created = createStaging(staging, stagingPrefix); !created) {
            return created;
        }
        if (int e = injected(AtomicFileStep::setPermissions);
            e != 0 || ::fchmod(staging.fd, static_cast<mode_t>(options_.permissions)) != 0) {
            return fail(AtomicFileStep::setPermissions, e != 0 ? e : errno, staging.path);
        }
        if (auto written = writeAll(staging, bytes); !written) {
            return written;
        }
        if (int e = injected(AtomicFileStep::syncFile); e != 0) {
            return fail(AtomicFileStep::syncFile, e, staging.path);
        }
        if (retryOnInterrupt([&] { return ::fsync(staging.fd); }) != 0) {
            return fail(AtomicFileStep::syncFile, errno, staging.path);
        }
        if (int e = injected(AtomicFileStep::closeFile); e != 0) {
            return fail(AtomicFileStep::closeFile, e, staging.path);
        }
        // The descriptor is gone after close() whatever it returns; retrying
        // could close a descriptor another thread has just been given.
        const int closed = ::close(staging.fd);
        staging.fd = -1;
        if (closed != 0) {
            return fail(AtomicFileStep::closeFile, errno, staging.path);
        }
        if (int e = injected(AtomicFileStep::rename);
            e != 0 || ::rename(staging.path.constData(), targetPath.constData()) != 0) {
            return fail(AtomicFileStep::rename, e != 0 ? e : errno, targetPath);
        }
        staging.path.clear();
        return syncDirectory(directory);
    }

private:
    template <typename Call>
    static int retryOnInterrupt(Call call) {
        int result;
        do {
            result = call();
        } while (result != 0 && errno == EINTR);
        return result;
    }

    std::expected<void, AtomicFileError> createStaging(Staging& staging,
                                                       const QByteArray& prefix) const {
        QByteArray candidate;
        for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
            candidate = prefix + randomSuffix() + ".tmp";
            if (int e = injected(AtomicFileStep::createStaging); e != 0) {
                return fail(AtomicFileStep::createStaging, e, candidate);
            }
            const int fd =
                ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                staging.fd = fd;
                staging.path = candidate;
                return {};
            }
            if (errno != EEXIST && errno != EINTR) {
                return fail(AtomicFileStep::createStaging, errno, candidate);
            }
        }
        return fail(AtomicFileStep::createStaging, EEXIST, candidate);
    }

    std::expected<void, AtomicFileError> writeAll(const Staging& staging,
                                                  QByteArrayView bytes) const {
        const char* next = bytes.data();
        qsizetype remaining = bytes.size();
        while (remaining > 0) {
            qsizetype chunk = remaining;
            if (options_.faults.maxWriteChunk > 0 && chunk > options_.faults.maxWriteChunk) {
                chunk = options_.faults.maxWriteChunk;
            }
            if (int e = injected(AtomicFileStep::write); e != 0) {
                return fail(AtomicFileStep::write, e, staging.path);
            }
            const ssize_t n = ::write(staging.fd, next, static_cast<size_t>(chunk));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail(AtomicFileStep::write, errno, staging.path);
            }
            if (n == 0) {
                // No progress and no error: give up rather than spin.
                return fail(AtomicFileStep::write, EIO, staging.path);
            }
            next += n;
            remaining -= n;
        }
        return {};
    }

    std::expected<void, AtomicFileError> syncDirectory(const QByteArray& directory) const {
        if (int e = injected(AtomicFileStep::syncDirectory); e != 0) {
            return fail(AtomicFileStep::syncDirectory, e, directory);
        }
        const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return fail(AtomicFileStep::syncDirectory, errno, directory);
        }
        const int synced = retryOnInterrupt([&] { return ::fsync(fd); });
        const int error = errno;
        ::close(fd);
        // EINVAL: the file system cannot sync directories at all; there is
        // nothing more to be had and the rename has happened.
        if (synced != 0 && error != EINVAL) {
            return fail(AtomicFileStep::syncDirectory, error, directory);
        }
        return {};
    }

    const AtomicFileOptions& options_;
};

}  // namespace

QString AtomicFileError::message() const {
    QString text =
        QStringLiteral("%1 '%2': %3").arg(stepName(step), path, qt_error_string(errorCode));
    if (targetReplaced()) {
        text += QStringLiteral(" (the new content is in place but may not be durable)");
    }
    return text;
}

std::expected<void, AtomicFileError> AtomicFile::write(const QString& path, QByteArrayView bytes,
                                                       const AtomicFileOptions& options) {
    if ((options.permissions & ~07777u) != 0) {
        throw std::invalid_argument("AtomicFile::write: permissions outside 07777");
    }
    return Writer(options).run(path, bytes);
}

}  // namespace corvel::base
