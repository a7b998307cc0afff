#include "corvel_domain/configuration_history_models/backup_history_records.h"
#include "corvel_domain/configuration_history_models/year_archive_receipt.h"

#include "corvel_domain/tests/configuration_history_models/config_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace config_fixtures;

const QString kHash = QString(64, QLatin1Char('e'));

RecordBackupAttemptCommand::Fields backupFields() {
    return {.context = context(),
            .attemptKind = BackupAttemptKind::created,
            .applicationVersion = QStringLiteral("1.4.0; backup-format=2.0.0"),
            .schemaVersion = 61,
            .artifactHash = kHash,
            .artifactSizeBytes = 4096,
            .destinationProviderLabel = QStringLiteral("macOS file picker"),
            .result = HistoryOperationResult::succeeded};
}

TEST(BackupHistoryRecordTest, CommandMakesTheRecordFromItsContext) {
    auto fields = backupFields();
    fields.artifactSizeBytes = std::nullopt;
    fields.artifactHash = std::nullopt;
    fields.result = HistoryOperationResult::failed;
    fields.safeFailureCode = QStringLiteral("destination_write_failed");
    const auto command = RecordBackupAttemptCommand::create(fields);
    ASSERT_TRUE(command.has_value());
    const auto record = command->toHistoryRecord();
    EXPECT_EQ(record.fields().id, id(90));
    EXPECT_EQ(record.fields().portfolioId, id(1));
    EXPECT_EQ(record.fields().createdAt, kAt);
    EXPECT_EQ(record.fields().artifactSizeBytes, 0);
    EXPECT_EQ(record.fields().result, HistoryOperationResult::failed);
    EXPECT_EQ(record.fields().safeFailureCode, QStringLiteral("destination_write_failed"));
}

TEST(BackupHistoryRecordTest, RefusesMalformedFields) {
    struct Case {
        const char* field;
        std::function<void(RecordBackupAttemptCommand::Fields&)> change;
    };
    const std::vector<Case> cases{
        {"artifactHash", [](auto& f) { f.artifactHash = kHash.toUpper(); }},
        {"artifactHash", [](auto& f) { f.artifactHash = kHash.left(63); }},
        {"artifactSizeBytes", [](auto& f) { f.artifactSizeBytes = -1; }},
        {"schemaVersion", [](auto& f) { f.schemaVersion = 0; }},
        {"applicationVersion", [](auto& f) { f.applicationVersion = QString(); }},
        {"destinationProviderLabel", [](auto& f) { f.destinationProviderLabel = " "; }},
        // A failure code must not carry free text such as a path or a message.
        {"safeFailureCode", [](auto& f) { f.safeFailureCode = "could not write /Users/x"; }},
    };
    for (const Case& c : cases) {
        auto fields = backupFields();
        c.change(fields);
        const auto command = RecordBackupAttemptCommand::create(fields);
        ASSERT_FALSE(command.has_value()) << c.field;
        EXPECT_EQ(command.error().name(), QString::fromLatin1(c.field));
    }
    EXPECT_FALSE(BackupHistoryRecord::create({.id = id(2),
                                              .portfolioId = id(1),
                                              .applicationVersion = "1.0",
                                              .schemaVersion = 61,
                                              .artifactSizeBytes = -5,
                                              .destinationProviderLabel = "picker",
                                              .createdAt = kAt})
                     .has_value());
    EXPECT_EQ(backupAttemptKindFromName(u"restored"), BackupAttemptKind::restored);
    EXPECT_EQ(historyOperationResultName(HistoryOperationResult::cancelled),
              QStringLiteral("cancelled"));
}

TEST(HtmlExportManifestRecordTest, ArtifactTokenStaysInsideTheExportFolder) {
    const auto make = [](std::optional<QString> token) {
        return RecordHtmlExportCommand::create({.context = context(),
                                                .selectionJson = R"({"years":[2024]})",
                                                .artifactRelativeToken = std::move(token),
                                                .artifactHash = kHash,
                                                .artifactSizeBytes = 10,
                                                .schemaVersion = 61,
                                                .calculationVersion = "core-v3",
                                                .privacyAcknowledged = true});
    };
    EXPECT_TRUE(make(std::nullopt).has_value());
    EXPECT_TRUE(make(QStringLiteral("exports/2024/report.html")).has_value());
    for (const char* bad : {"../report.html", "exports/../../x", "/etc/passwd", "a//b", "a/./b", "",
                            "a\nb", "a\\b"}) {
        const auto refused = make(QString::fromLatin1(bad));
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error().name(), QStringLiteral("artifactRelativeToken"));
    }

    const auto record = HtmlExportManifestRecord::create({.id = id(3),
                                                          .portfolioId = id(1),
                                                          .selectionJson = "{not json",
                                                          .schemaVersion = 61,
                                                          .calculationVersion = "core-v3",
                                                          .auditCorrelationId = id(90),
                                                          .createdAt = kAt});
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error().name(), QStringLiteral("selectionJson"));
}

const QByteArray kReceiptJson =
    R"({"id":"archive-2024","portfolio_id":"p-1","archive_year":2024,)"
    R"("completed_at":"2025-01-31T10:00:00.000Z","package_hash":")" +
    QByteArray(64, 'a') +
    R"(","record_count":812,"document_count":37,"destination_label":"macOS file picker"})";

TEST(YearArchiveReceiptTest, StoredObjectRoundTripsToIdenticalText) {
    const auto json = base::readJson(kReceiptJson);
    ASSERT_TRUE(json.has_value());
    const auto receipt = YearArchiveReceipt::fromJson(*json);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->fields().archiveYear, 2024);
    EXPECT_EQ(receipt->fields().recordCount, 812);
    EXPECT_EQ(base::writeCompactJson(receipt->toJson(QStringLiteral("macOS file picker"))),
              kReceiptJson);
}

TEST(YearArchiveReceiptTest, RefusesMissingMembersWrongTypesAndBadValues) {
    const auto object = *base::readJson(kReceiptJson)->toObject();
    const auto refused = [](const base::JsonObject& changed) {
        const auto result = YearArchiveReceipt::fromJson(base::JsonValue(changed));
        return !result.has_value() &&
               result.error().message() == QStringLiteral("year_archive_receipt_invalid");
    };
    for (const QString& key : object.keys()) {
        auto without = object;
        without.remove(key);
        EXPECT_TRUE(refused(without)) << key.toStdString();
    }
    const std::vector<std::pair<QString, base::JsonValue>> changes{
        {"archive_year", "2024"},
        {"record_count", -1},
        {"document_count", 1.5},
        {"destination_label", nullptr},
        {"package_hash", QString(64, QLatin1Char('A'))},
        {"completed_at", "2025-01-31T10:00:00Z"},
        {"completed_at", "2025-01-31T11:00:00+01:00"},
        {"id", ""},
    };
    for (const auto& [key, value] : changes) {
        auto changed = object;
        changed.insert(key, value);
        EXPECT_TRUE(refused(changed)) << key.toStdString();
    }
    EXPECT_TRUE(refused(base::JsonObject{}));
    EXPECT_FALSE(YearArchiveReceipt::fromJson(base::JsonValue(base::JsonArray{})).has_value());
}

}  // namespace
}  // namespace corvel::domain
