#include "corvel_sync_protocol/digest/streaming_file_digest_reader.h"

#include "corvel_base/crypto/sha256.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <system_error>
#include <vector>

namespace corvel::sync {

namespace {

std::unexpected<FileDigestFailure> lengthChanged() {
    return std::unexpected(
        FileDigestFailure(SyncFailure{QStringLiteral("file_digest_length_changed")}));
}

std::unexpected<FileDigestFailure> fileSystemFailure(const QString& path, QString message) {
    return std::unexpected(FileDigestFailure(FileSystemFailure{path, std::move(message)}));
}

// The file's current length as the file system reports it.
std::expected<qint64, FileDigestFailure> fileLength(const QString& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(
        std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        return fileSystemFailure(path, QString::fromStdString(error.message()));
    }
    return static_cast<qint64>(size);
}

}  // namespace

namespace detail {

FileDigestResult digestFileInChunks(const QString& path, qint64 expectedLength, qint64 chunkBytes,
                                    const std::function<void()>& afterChunk) {
    if (expectedLength < 0) {
        return lengthChanged();
    }
    auto before = fileLength(path);
    if (!before) {
        return std::unexpected(before.error());
    }
    if (*before != expectedLength) {
        return lengthChanged();
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fileSystemFailure(path, file.errorString());
    }
    base::Sha256 sha;
    std::vector<char> chunk(static_cast<std::size_t>(chunkBytes));
    qint64 count = 0;
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunkBytes);
        if (got < 0) {
            return fileSystemFailure(path, file.errorString());
        }
        if (got == 0) {
            break;
        }
        count += got;
        // A file that grows is refused at the first chunk past the expected end.
        if (count > expectedLength) {
            return lengthChanged();
        }
        sha.update(QByteArrayView(chunk.data(), got));
        if (afterChunk) {
            afterChunk();
        }
    }
    file.close();
    if (count != expectedLength) {
        return lengthChanged();
    }

    auto after = fileLength(path);
    if (!after) {
        return std::unexpected(after.error());
    }
    if (*after != expectedLength) {
        return lengthChanged();
    }
    return FileDigestV1{base::toLowerHex(sha.finish()), count};
}

}  // namespace detail

QFuture<FileDigestResult> StreamingFileDigestReaderV1::read(const QString& path,
                                                            qint64 expectedLength) const {
    return QtConcurrent::run([path, expectedLength] {
        return detail::digestFileInChunks(path, expectedLength, detail::kFileDigestChunkBytes, {});
    });
}

FileDigestResult StreamingFileDigestReaderV1::readNow(const QString& path,
                                                      qint64 expectedLength) const {
    return detail::digestFileInChunks(path, expectedLength, detail::kFileDigestChunkBytes, {});
}

}  // namespace corvel::sync
