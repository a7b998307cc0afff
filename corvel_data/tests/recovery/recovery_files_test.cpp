#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/tests/recovery/recovery_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvel::data {
namespace {

using testing::readBytes;
using testing::recoveryCode;
using testing::recoveryValue;
using testing::treeContents;
using testing::writeBytes;

class RecoveryFilesTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const {
        return dir_.path() + QLatin1Char('/') + relative;
    }
    void symlinkTo(const QString& target, const QString& link) {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0);
    }

    QTemporaryDir dir_;
};

TEST_F(RecoveryFilesTest, EntitiesMustBeOfTheirKindAtTheirOwnPathByteForByte) {
    QDir().mkpath(path("Data"));
    QDir().mkpath(path("real"));
    QDir().mkpath(path("back\\slash"));
    writeBytes(path("real/file"), "x");
    symlinkTo(path("Data"), path("data"));  // differs from its target only in letter case
    symlinkTo(path("real"), path("linked"));
    symlinkTo(path("nowhere"), path("dangling"));

    struct Case {
        const char* name;
        QString entity;
        RecoveryEntityKind kind;
        bool absent;
        const char* code;
    };
    const auto dir = RecoveryEntityKind::directory;
    const auto file = RecoveryEntityKind::file;
    const Case cases[] = {
        {"plain directory", path("real"), dir, false, ""},
        {"plain file", path("real/file"), file, false, ""},
        {"backslash is part of the name", path("back\\slash"), dir, false, ""},
        {"missing, absent allowed", path("missing"), dir, true, ""},
        {"missing", path("missing"), dir, false, "recovery_path"},
        {"file where a directory is needed", path("real/file"), dir, false, "recovery_path"},
        {"directory where a file is needed", path("real"), file, false, "recovery_path"},
        {"link to a name differing in case", path("data"), dir, false, "recovery_redirected"},
        {"link to a directory", path("linked"), dir, false, "recovery_redirected"},
        {"file below a linked directory", path("linked/file"), file, false, "recovery_redirected"},
        {"path through ..", path("real/../real"), dir, false, "recovery_redirected"},
        {"dangling link, absent allowed", path("dangling"), file, true, "recovery_path"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recoveryCode(RecoveryFiles::regular(c.entity, c.kind, c.absent)),
                  QString::fromLatin1(c.code))
            << c.name;
    }

    // Relative paths are made absolute against the current directory.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    const QString relativeCodes[] = {
        recoveryCode(RecoveryFiles::regular("real", dir)),
        recoveryCode(RecoveryFiles::regular("./real//file", file)),
        recoveryCode(RecoveryFiles::regular("linked", dir)),
    };
    QDir::setCurrent(previous);
    EXPECT_EQ(relativeCodes[0], "");
    EXPECT_EQ(relativeCodes[1], "");
    EXPECT_EQ(relativeCodes[2], "recovery_redirected");
}

TEST_F(RecoveryFilesTest, TreeListsSortedAndRefusesLinksBeforeAnythingIsDeleted) {
    const RecoveryFiles files(dir_.path());
    writeBytes(path("area/b"), "b");
    writeBytes(path("area/a/z"), "z");
    writeBytes(path("area/a-c"), "c");
    const auto entries = recoveryValue(RecoveryFiles::tree(path("area")));
    QStringList listed;
    for (const auto& entry : entries) {
        listed.append(entry.path.mid(path("area/").size()));
    }
    EXPECT_EQ(listed, (QStringList{"a", "a-c", "a/z", "b"}));
    EXPECT_TRUE(recoveryValue(RecoveryFiles::tree(path("missing"))).isEmpty());

    writeBytes(path("outside/keep"), "keep");
    symlinkTo(path("outside"), path("area/a/link"));
    const auto before = treeContents(path("area"));
    EXPECT_EQ(recoveryCode(files.removeTree(path("area"))), "recovery_path");
    EXPECT_EQ(treeContents(path("area")), before);
    EXPECT_EQ(recoveryCode(files.copyDocuments(path("src"), path("dst"))), "");
    writeBytes(path("src/attachments/ok"), "ok");
    QDir().mkpath(path("src/documents/attachments"));
    symlinkTo(path("outside/keep"), path("src/documents/attachments/link"));
    EXPECT_EQ(recoveryCode(files.copyDocuments(path("src"), path("dst2"))), "recovery_path");
    EXPECT_EQ(recoveryCode(files.documentFingerprint(path("src"))), "recovery_path");

    ASSERT_EQ(::unlink(QFile::encodeName(path("area/a/link")).constData()), 0);
    EXPECT_EQ(recoveryCode(files.removeTree(path("area"))), "");
    EXPECT_FALSE(QFileInfo::exists(path("area")));
    EXPECT_EQ(recoveryCode(files.removeTree(path("area"))), "");  // missing is no error
}

TEST_F(RecoveryFilesTest, CopiesNeverOverwriteAndProveTheirBytes) {
    const RecoveryFiles files(dir_.path());
    writeBytes(path("source"), QByteArray(5 << 20, 'q'));  // several chunks
    writeBytes(path("taken"), "");
    EXPECT_EQ(recoveryCode(files.copyFile(path("source"), path("taken"))), "recovery_copy_exists");
    EXPECT_EQ(readBytes(path("taken")), QByteArray());
    EXPECT_EQ(recoveryCode(files.copyFile(path("missing"), path("out"))), "recovery_path");

    EXPECT_EQ(recoveryCode(files.copyFile(path("source"), path("deep/er/copy"))), "");
    EXPECT_EQ(readBytes(path("deep/er/copy")), readBytes(path("source")));

    // The source changes while it is being copied.
    bool changed = false;
    RecoveryFileHooks hooks;
    hooks.beforeChange = [&](RecoveryFileOperation operation, const QString&) {
        if (operation == RecoveryFileOperation::writeFile && !changed) {
            changed = true;
            writeBytes(path("source"), "replaced");
        }
    };
    const RecoveryFiles watched(dir_.path(), hooks);
    EXPECT_EQ(recoveryCode(watched.copyFile(path("source"), path("copy2"))),
              "recovery_copy_changed");
}

TEST_F(RecoveryFilesTest, WorkspaceCopyTakesTheDatabaseAndBothAreasOnly) {
    const RecoveryFiles files(dir_.path());
    writeBytes(path("ws/brimwell.sqlite3"), "db");
    writeBytes(path("ws/brimwell.sqlite3-wal"), "wal");
    writeBytes(path("ws/database.owner"), "lease");
    writeBytes(path("ws/documents/attachments/x/y"), "y");
    QDir().mkpath(path("ws/documents/attachments/empty"));
    ASSERT_EQ(recoveryCode(files.copy(path("ws"), path("out/copy"))), "");
    EXPECT_EQ(treeContents(path("out/copy")),
              (QStringList{testing::contentLine("brimwell.sqlite3", "db"),
                           testing::contentLine("documents/attachments/x/y", "y")}));
    EXPECT_TRUE(QFileInfo(path("out/copy/attachments")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("out/copy/documents/attachments/empty")));

    writeBytes(path("ws/brimwell.sqlite3-shm"), "shm");
    ASSERT_EQ(recoveryCode(files.removeDatabase(path("ws"))), "");
    EXPECT_EQ(treeContents(path("ws")),
              (QStringList{testing::contentLine("database.owner", "lease"),
                           testing::contentLine("documents/attachments/x/y", "y")}));
    EXPECT_EQ(recoveryCode(files.removeDatabase(path("ws"))), "");
}

TEST_F(RecoveryFilesTest, MarkersReadOnlyWhenSmallObjectsOfAKnownVersion) {
    const RecoveryFiles files(dir_.path());
    QDir().mkpath(files.transaction());
    const QString plan = files.marker(RecoveryMarker::plan);
    const QByteArray padded =
        QByteArray(R"({"version":2,"prior":"p"})") + QByteArray(4096 - 25, ' ');
    ASSERT_EQ(padded.size(), 4096);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* code;
    };
    const Case cases[] = {
        {"exactly 4096 bytes", padded, ""},
        {"4097 bytes", padded + ' ', "recovery_journal"},
        {"version 1", R"({"version":1,"prior":"p"})", ""},
        {"version 3", R"({"version":3,"prior":"p"})", "recovery_journal"},
        {"version as text", R"({"version":"2"})", "recovery_journal"},
        {"version as a real", R"({"version":2.0})", "recovery_journal"},
        {"no version", R"({"prior":"p"})", "recovery_journal"},
        {"a list", R"([{"version":2}])", "recovery_journal"},
    };
    for (const Case& c : cases) {
        writeBytes(plan, c.bytes);
        EXPECT_EQ(recoveryCode(files.readMarker(RecoveryMarker::plan)), QString::fromLatin1(c.code))
            << c.name;
    }
    writeBytes(plan, "{\"version\":2,");
    const auto torn = files.readMarker(RecoveryMarker::plan);
    ASSERT_FALSE(torn);
    EXPECT_EQ(torn.error().kind, RecoveryFailureKind::format);

    writeBytes(plan, R"({"version":1,"prior":"a","next":"b","extra":[1]})");
    EXPECT_EQ(recoveryValue(files.readMarker(RecoveryMarker::plan)),
              (RecoveryMarkerContent{1, QString("a"), QString("b"), std::nullopt}));
    EXPECT_EQ(recoveryValue(files.readMarker(RecoveryMarker::preparing)), std::nullopt);
}

TEST_F(RecoveryFilesTest, MarkersAreWrittenOnceCompactAndInKeyOrder) {
    const RecoveryFiles files(dir_.path());
    QDir().mkpath(files.transaction());
    const QString digest(64, QLatin1Char('a'));
    ASSERT_EQ(
        recoveryCode(files.writeMarker(RecoveryMarker::plan, {2, digest, QString(64, 'b'), {}})),
        "");
    EXPECT_EQ(readBytes(files.marker(RecoveryMarker::plan)),
              "{\"version\":2,\"prior\":\"" + digest.toLatin1() + "\",\"next\":\"" +
                  QByteArray(64, 'b') + "\"}");
    EXPECT_EQ(recoveryCode(files.writeMarker(RecoveryMarker::plan, {2, digest, {}, {}})),
              "recovery_marker_exists");
    ASSERT_EQ(recoveryCode(files.markCommitted()), "");
    EXPECT_EQ(readBytes(files.marker(RecoveryMarker::committed)),
              R"({"version":2,"committed":true})");
    EXPECT_TRUE(recoveryValue(files.isCommitted()));
    EXPECT_EQ(recoveryCode(files.markCommitted()), "recovery_marker_exists");
    // No staging name is left behind.
    EXPECT_EQ(QDir(files.transaction()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"committed.json", "plan.json"}));

    QFile::remove(files.marker(RecoveryMarker::committed));
    QDir().mkpath(files.marker(RecoveryMarker::committed));
    EXPECT_EQ(recoveryCode(files.markCommitted()), "recovery_marker_exists");
    EXPECT_EQ(recoveryCode(files.isCommitted()), "recovery_path");
}

}  // namespace
}  // namespace corvel::data
