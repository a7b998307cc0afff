#include "corvel_base/io/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace corvel::base {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll();
}

void writePlain(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}

TEST(AtomicFile, CreatesAndReplacesWithExactBytesAndPrivateMode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ledger.json");

    ASSERT_TRUE(AtomicFile::write(path, "first"));
    EXPECT_EQ(readAll(path), "first");
    EXPECT_EQ(modeOf(path), 0600u);

    // Binary content with NULs, replacing a longer file (no stale tail).
    const QByteArray second("\0\x01\xff", 3);
    ASSERT_TRUE(AtomicFile::write(path, second));
    EXPECT_EQ(readAll(path), second);

    ASSERT_TRUE(AtomicFile::write(path, QByteArray()));
    EXPECT_EQ(readAll(path), QByteArray());
    EXPECT_EQ(entries(dir), QStringList{"ledger.json"});
}

TEST(AtomicFile, GivenModeIsAppliedDespiteUmask) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("shared.txt");
    AtomicFileOptions options;
    options.permissions = 0644;
    const mode_t previous = ::umask(077);
    const auto written = AtomicFile::write(path, "x", options);
    ::umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(path), 0644u);
    options.permissions = 010000;
    EXPECT_THROW((void)AtomicFile::write(path, "x", options), std::invalid_argument);
}

TEST(AtomicFile, PartialWritesStillWriteEverything) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("big.bin");
    QByteArray bytes(100'003, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 31 % 251);
    }
    int writeCalls = 0;
    AtomicFileOptions options;
    options.faults.maxWriteChunk = 4093;
    options.faults.failAt = [&](AtomicFileStep step) {
        writeCalls += step == AtomicFileStep::write ? 1 : 0;
        return 0;
    };
    ASSERT_TRUE(AtomicFile::write(path, bytes, options));
    EXPECT_EQ(writeCalls, 25);  // ceil(100003 / 4093)
    EXPECT_EQ(readAll(path), bytes);
}

TEST(AtomicFile, FailureAtAnyStepBeforeRenameKeepsOldFileAndLeavesNoStaging) {
    struct Case {
        AtomicFileStep step;
        int failOnCall;  // fail the n-th call of that step (write is called per chunk)
    };
    const std::vector<Case> cases = {
        {AtomicFileStep::createStaging, 1}, {AtomicFileStep::setPermissions, 1},
        {AtomicFileStep::write, 1},         {AtomicFileStep::write, 3},
        {AtomicFileStep::syncFile, 1},      {AtomicFileStep::closeFile, 1},
        {AtomicFileStep::rename, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step) * 10 + c.failOnCall);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("ledger.json");
        const QByteArray old = "old content that must survive";
        writePlain(path, old);

        int calls = 0;
        AtomicFileOptions options;
        options.faults.maxWriteChunk = 10;
        options.faults.failAt = [&](AtomicFileStep step) {
            return step == c.step && ++calls == c.failOnCall ? ENOSPC : 0;
        };
        const auto result = AtomicFile::write(path, QByteArray(100, 'n'), options);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().step, c.step);
        EXPECT_EQ(result.error().errorCode, ENOSPC);
        EXPECT_FALSE(result.error().targetReplaced());
        EXPECT_FALSE(result.error().message().isEmpty());
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(entries(dir), QStringList{"ledger.json"});
    }
}

TEST(AtomicFile, DirectorySyncFailureReportsThatTheTargetWasReplaced) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ledger.json");
    writePlain(path, "old");
    AtomicFileOptions options;
    options.faults.failAt = [](AtomicFileStep step) {
        return step == AtomicFileStep::syncDirectory ? EIO : 0;
    };
    const auto result = AtomicFile::write(path, "new", options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, AtomicFileStep::syncDirectory);
    EXPECT_TRUE(result.error().targetReplaced());
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(entries(dir), QStringList{"ledger.json"});
}

TEST(AtomicFile, RealFailuresWithoutInjection) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Target is an existing non-empty directory: rename cannot replace it.
    const QString asDirectory = dir.filePath("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    writePlain(dir.filePath("folder/inside.txt"), "kept");
    auto result = AtomicFile::write(asDirectory, "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, AtomicFileStep::rename);
    EXPECT_TRUE(result.error().errorCode == EISDIR || result.error().errorCode == ENOTEMPTY);
    EXPECT_EQ(readAll(dir.filePath("folder/inside.txt")), "kept");

    // Parent directory does not exist.
    result = AtomicFile::write(dir.filePath("missing/file.txt"), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, AtomicFileStep::createStaging);
    EXPECT_EQ(result.error().errorCode, ENOENT);

    // No file name at all.
    for (const QString& bad : {QString(), dir.path() + "/"}) {
        result = AtomicFile::write(bad, "x");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().errorCode, EINVAL);
    }
    EXPECT_EQ(entries(dir), QStringList{"folder"});
}

TEST(AtomicFile, VeryLongNameStillGetsAStagingFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString(250, QLatin1Char('n')));
    ASSERT_TRUE(AtomicFile::write(path, "long"));
    EXPECT_EQ(readAll(path), "long");
    EXPECT_EQ(entries(dir).size(), 1);
}

}  // namespace
}  // namespace corvel::base
