#include "corvel_domain/contracts/feedback/feedback_transport_failure.h"
#include "corvel_domain/contracts/file_system/backup_document_save.h"
#include "corvel_domain/contracts/services/lan_ocr_failure.h"
#include "corvel_domain/contracts/services/public_service_policy.h"
#include "corvel_domain/contracts/services/storage_capacity_probe.h"

#include "test_support/qt_test_printers.h"

#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace corvel::domain {
namespace {

TEST(PublicServicePolicyTest, ConfiguredOnlyForA43CharacterBase64UrlKey) {
    const QString good = QString(42, QLatin1Char('a')) + QLatin1Char('_');
    EXPECT_TRUE(PublicServicePolicy::configured(PublicServiceSettings(good)));
    for (const QString& key : {QString(42, QLatin1Char('a')), QString(44, QLatin1Char('a')),
                               QString(42, QLatin1Char('a')) + QLatin1Char('+'),
                               QString(42, QLatin1Char('a')) + QLatin1Char('/'), QString()}) {
        EXPECT_FALSE(PublicServicePolicy::configured(PublicServiceSettings(key)));
    }
    // The key is held as a secret and never printed.
    EXPECT_FALSE(PublicServiceSettings(good).appKey().toString().contains(good));
}

TEST(VolumeStorageCapacityProbeTest, MeasuresTheVolumeOfTheStorageFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 available = QStorageInfo(dir.path()).bytesAvailable();
    ASSERT_GT(available, 0);
    EXPECT_TRUE(VolumeStorageCapacityProbe(dir.path(), 1).hasCapacityForDatabaseOpen());
    EXPECT_FALSE(VolumeStorageCapacityProbe(dir.path(), std::numeric_limits<std::int64_t>::max())
                     .hasCapacityForDatabaseOpen());
    EXPECT_FALSE(VolumeStorageCapacityProbe(dir.path() + QStringLiteral("/missing/x"), 1)
                     .hasCapacityForDatabaseOpen());
}

TEST(BackupDocumentSaveResultTest, MatchesOnlyAVerifiedSaveOfTheSameBytes) {
    const QString digest(64, QLatin1Char('a'));
    const BackupDocumentSaveResult saved{BackupDocumentSaveStatus::saved, "system", 10, digest,
                                         true};
    EXPECT_TRUE(saved.matches(10, digest));
    EXPECT_FALSE(saved.matches(11, digest));
    EXPECT_FALSE(saved.matches(10, QString(63, QLatin1Char('a')) + QLatin1Char('b')));
    BackupDocumentSaveResult unverified = saved;
    unverified.verified = false;
    EXPECT_FALSE(unverified.matches(10, digest));
    BackupDocumentSaveResult partial = saved;
    partial.status = BackupDocumentSaveStatus::partial;
    EXPECT_FALSE(partial.matches(10, digest));
}

TEST(ServiceFailureTest, TextFormsNameTheKind) {
    EXPECT_EQ(LanOcrFailure(LanOcrFailureKind::serviceUnavailable).toString(),
              QStringLiteral("LanOcrFailure(serviceUnavailable)"));
    EXPECT_EQ(FeedbackTransportFailure(FeedbackTransportFailureKind::rateLimited).toString(),
              QStringLiteral("FeedbackTransportFailure(rateLimited)"));
}

}  // namespace
}  // namespace corvel::domain
