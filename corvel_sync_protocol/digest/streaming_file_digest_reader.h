#pragma once

#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QFuture>
#include <QString>

#include <expected>
#include <functional>
#include <variant>

namespace corvel::sync {

// SHA-256 and length of a file's bytes as they were read from disk.
struct FileDigestV1 {
    QString sha256;  // 64 lower-case hex digits
    qint64 length = 0;

    friend bool operator==(const FileDigestV1&, const FileDigestV1&) = default;
};

// An error of the file system itself (missing file, no permission, read error),
// passed on as the file system reported it.
struct FileSystemFailure {
    QString path;
    QString message;

    friend bool operator==(const FileSystemFailure&, const FileSystemFailure&) = default;
};

// SyncFailure "file_digest_length_changed" when the file does not have exactly
// the expected length before, during or after the read.
using FileDigestFailure = std::variant<SyncFailure, FileSystemFailure>;
using FileDigestResult = std::expected<FileDigestV1, FileDigestFailure>;

// Hashes a file again from disk in chunks, without loading it, and never yields
// a digest for a file whose length differs from the expected one at any point:
// a file still being written or replaced under the reader is refused. Stateless.
class StreamingFileDigestReaderV1 {
public:
    // Runs on a background worker.
    QFuture<FileDigestResult> read(const QString& path, qint64 expectedLength) const;

    // The same read on the calling thread, for callers already on a worker.
    FileDigestResult readNow(const QString& path, qint64 expectedLength) const;
};

namespace detail {

inline constexpr qint64 kFileDigestChunkBytes = 256 * 1024;

// The read itself; `afterChunk` runs after each chunk has been hashed, which
// lets tests change the file between chunks.
FileDigestResult digestFileInChunks(const QString& path, qint64 expectedLength, qint64 chunkBytes,
                                    const std::function<void()>& afterChunk);

}  // namespace detail

}  // namespace corvel::sync
