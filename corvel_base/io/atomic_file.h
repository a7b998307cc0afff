#pragma once

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <functional>

namespace corvel::base {

enum class AtomicFileStep {
    createStaging,   // open the private staging file beside the target
    setPermissions,  // give the staging file its final mode
    write,           // write the bytes
    syncFile,        // fsync the staging file
    closeFile,       // close the staging file
    rename,          // rename the staging file over the target
    syncDirectory,   // fsync the directory so the rename itself is durable
};

struct AtomicFileError {
    AtomicFileStep step;
    int errorCode;  // errno
    QString path;   // the file or directory the step acted on

    // Only a failed directory sync comes after the rename: the new content is
    // in place but may not survive a power loss. Every other failure leaves
    // the target as it was.
    bool targetReplaced() const { return step == AtomicFileStep::syncDirectory; }
    QString message() const;
};

struct AtomicFileOptions {
    // Final mode of the file, applied exactly (the umask does not reduce it).
    unsigned permissions = 0600;

    // Fault injection for tests. failAt is asked before each system call of a
    // step (so once per write() call) and returns an errno to fail it with, or 0.
    // maxWriteChunk > 0 caps every write() call, forcing partial writes.
    struct Faults {
        std::function<int(AtomicFileStep)> failAt;
        qsizetype maxWriteChunk = 0;
    };
    Faults faults;
};

// Replaces a file's content so that a reader or a crash sees either the old
// bytes or the new ones, never a mix: the bytes go to a uniquely named staging
// file (.<name>.<random>.tmp) in the same directory, which is synced and then
// renamed over the target, and the directory is synced. On failure the staging
// file is removed. A symbolic link at the target is replaced, not followed.
class AtomicFile {
public:
    static std::expected<void, AtomicFileError> write(const QString& path, QByteArrayView bytes,
                                                      const AtomicFileOptions& options = {});
};

}  // namespace corvel::base
