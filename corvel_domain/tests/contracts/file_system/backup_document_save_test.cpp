#include "corvel_domain/contracts/file_system/backup_document_save.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

const QString kDigest(64, QLatin1Char('c'));

TEST(BackupDocumentSaveRequestTest, StagingNameNeverLeadsOutOfTheStagingFolder) {
    const auto request =
        BackupDocumentSaveRequest::create(QStringLiteral("backup-2024_06.crvlbk"),
                                          QStringLiteral("Brimwell backup.crvlbk"), 2048, kDigest);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->stagingFileName(), QStringLiteral("backup-2024_06.crvlbk"));

    for (const char* bad : {"..", ".", "a..b", "../x", "dir/x", "a\\b", "", "x y", "caf\xc3\xa9"}) {
        const auto refused = BackupDocumentSaveRequest::create(
            QString::fromUtf8(bad), QStringLiteral("b.crvlbk"), 1, kDigest);
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error().name(), QStringLiteral("stagingFileName"));
    }
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    EXPECT_FALSE(BackupDocumentSaveRequest::create(nul, "b", 1, kDigest).has_value());
    EXPECT_FALSE(BackupDocumentSaveRequest::create(QString(256, QLatin1Char('a')), "b", 1, kDigest)
                     .has_value());
    EXPECT_EQ(BackupDocumentSaveRequest::create("a", "b", -1, kDigest).error().name(),
              QStringLiteral("byteCount"));
    EXPECT_EQ(BackupDocumentSaveRequest::create("a", "b", 1, kDigest.toUpper()).error().name(),
              QStringLiteral("sha256"));
    EXPECT_EQ(BackupDocumentSaveRequest::create("a", " ", 1, kDigest).error().name(),
              QStringLiteral("suggestedFileName"));
}

TEST(LocalFileSaveResultTest, CancelledAndFailedCarryNothingElse) {
    const auto saved = LocalFileSaveResult::saved(kDigest, 12);
    EXPECT_EQ(saved.status(), LocalFileSaveStatus::saved);
    EXPECT_EQ(saved.byteCount(), 12);
    for (const auto& result : {LocalFileSaveResult::cancelled(), LocalFileSaveResult::failed()}) {
        EXPECT_NE(result.status(), LocalFileSaveStatus::saved);
        EXPECT_FALSE(result.sha256().has_value());
        EXPECT_FALSE(result.byteCount().has_value());
    }
    EXPECT_EQ(LocalFileSaveResult::failed().status(), LocalFileSaveStatus::failed);
}

}  // namespace
}  // namespace corvel::domain
