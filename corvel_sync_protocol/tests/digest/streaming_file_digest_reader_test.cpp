#include "corvel_sync_protocol/digest/streaming_file_digest_reader.h"

#include "corvel_base/crypto/sha256.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvel::sync {
namespace {

constexpr qint64 kChunk = 4096;

class StreamingFileDigestReaderTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    static bool isLengthChanged(const FileDigestResult& result) {
        return !result && std::holds_alternative<SyncFailure>(result.error()) &&
               std::get<SyncFailure>(result.error()).code == "file_digest_length_changed";
    }

    static QByteArray pattern(qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 131) % 251);
        }
        return bytes;
    }

    QTemporaryDir dir_;
    StreamingFileDigestReaderV1 reader_;
};

TEST_F(StreamingFileDigestReaderTest, HashesTheWholeFileInChunks) {
    const QString empty = write("empty", {});
    const auto emptyDigest = reader_.readNow(empty, 0);
    ASSERT_TRUE(emptyDigest.has_value());
    EXPECT_EQ(emptyDigest->sha256,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(emptyDigest->length, 0);

    const QByteArray content = pattern(5 * kChunk + 17);
    const QString path = write("blob", content);
    int chunks = 0;
    const auto digest = detail::digestFileInChunks(path, content.size(), kChunk, [&] { ++chunks; });
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, (FileDigestV1{base::Sha256::hexDigest(content), content.size()}));
    EXPECT_EQ(chunks, 6);

    // The asynchronous read gives the same answer from a worker.
    const auto viaWorker = reader_.read(path, content.size()).result();
    ASSERT_TRUE(viaWorker.has_value());
    EXPECT_EQ(*viaWorker, *digest);
}

TEST_F(StreamingFileDigestReaderTest, RefusesAWrongLengthBeforeReading) {
    const QString path = write("ten", "0123456789");
    for (const qint64 expected : {9, 11, -1}) {
        bool read = false;
        EXPECT_TRUE(isLengthChanged(detail::digestFileInChunks(path, expected, kChunk, [&] {
            read = true;
        }))) << expected;
        EXPECT_FALSE(read) << expected;
    }
    // A negative length is refused without asking the file system at all.
    EXPECT_TRUE(isLengthChanged(reader_.readNow(dir_.filePath("absent"), -5)));
}

TEST_F(StreamingFileDigestReaderTest, RefusesAFileThatChangesLengthUnderTheReader) {
    const QByteArray content = pattern(3 * kChunk);

    const QString growing = write("growing", content);
    int chunks = 0;
    EXPECT_TRUE(isLengthChanged(detail::digestFileInChunks(growing, content.size(), kChunk, [&] {
        if (++chunks == 1) {
            QFile file(growing);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(pattern(2 * kChunk));
        }
    })));
    // Stops at the first chunk past the expected end: chunks 1 to 3 were hashed.
    EXPECT_EQ(chunks, 3);

    const QString shrinking = write("shrinking", content);
    EXPECT_TRUE(isLengthChanged(detail::digestFileInChunks(
        shrinking, content.size(), kChunk, [&] { QFile::resize(shrinking, kChunk + 10); })));

    // Replaced by a file of another length after the last chunk was read.
    const QString replaced = write("replaced", content);
    const QString other = write("other", pattern(10));
    int seen = 0;
    EXPECT_TRUE(isLengthChanged(detail::digestFileInChunks(replaced, content.size(), kChunk, [&] {
        if (++seen == 3) {
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                               QFile::encodeName(replaced).constData()),
                      0);
        }
    })));
}

TEST_F(StreamingFileDigestReaderTest, PassesFileSystemErrorsOn) {
    for (const QString& path : {dir_.filePath("absent"), dir_.path()}) {
        const auto result = reader_.readNow(path, 0);
        ASSERT_FALSE(result.has_value());
        ASSERT_TRUE(std::holds_alternative<FileSystemFailure>(result.error()))
            << path.toStdString();
        EXPECT_EQ(std::get<FileSystemFailure>(result.error()).path, path);
        EXPECT_FALSE(std::get<FileSystemFailure>(result.error()).message.isEmpty());
    }
}

}  // namespace
}  // namespace corvel::sync
