#pragma once

#include "corvel_data/recovery/recovery_file_failure.h"
#include "corvel_data/recovery/recovery_files.h"

#include <QByteArray>
#include <QString>

namespace corvel::base {
class Sha256;
}

namespace corvel::data::recovery_disk {

// The POSIX calls behind the recovery files. Every call that changes the disk goes through
// the hooks first; the others only read.

// Native (UTF-8) bytes of a path for the system calls.
QByteArray nativePath(const QString& path);
QString parentOf(const QString& path);
QString join(const QString& directory, const QString& relative);

// "<current directory>/<path>" for a relative path; repeated "/", "." segments and a
// trailing "/" are dropped, ".." is kept (so a path through ".." never equals its resolved
// form and is refused rather than guessed at).
QString absoluteForm(const QString& path);

// lstat: something, whatever its kind, is at the path.
RecoveryResult<bool> occupied(const QString& path);
RecoveryResult<qint64> fileSize(const QString& path);

// Lower-case hex SHA-256 and length of a file's bytes, read as a stream.
struct StreamedHash {
    QString hash;
    qint64 bytes = 0;
};
RecoveryResult<StreamedHash> hashFile(const QString& path);

class Disk {
public:
    explicit Disk(const RecoveryFileHooks& hooks) : hooks_(hooks) {}

    // mkdir of one directory; an existing directory is an error only when `mustBeNew`.
    RecoveryResult<void> makeDirectory(const QString& path, bool mustBeNew) const;
    // mkdir -p.
    RecoveryResult<void> makeDirectories(const QString& path) const;
    RecoveryResult<void> syncDirectory(const QString& path) const;
    // Renames without ever replacing what is at the target.
    RecoveryResult<void> renameNoReplace(const QString& from, const QString& to) const;
    // link(2): fails with errno EEXIST when the target is taken.
    RecoveryResult<void> link(const QString& from, const QString& to) const;
    RecoveryResult<void> removeFile(const QString& path) const;
    RecoveryResult<void> removeDirectory(const QString& path) const;
    // Creates a new file (never an existing one), writes the bytes, syncs and closes it.
    RecoveryResult<void> writeNewFile(const QString& path, const QByteArray& bytes) const;
    // Creates the target (which must not exist) and streams the source into it, synced.
    RecoveryResult<void> copyBytes(const QString& source, const QString& target) const;

private:
    void before(RecoveryFileOperation operation, const QString& path) const;

    const RecoveryFileHooks& hooks_;
};

}  // namespace corvel::data::recovery_disk
