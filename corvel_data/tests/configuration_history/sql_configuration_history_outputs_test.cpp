#include "corvel_data/tests/configuration_history/configuration_history_fixture.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::HistoryOperationResult;
using domain::RecordBackupAttemptCommand;
using domain::RecordHtmlExportCommand;

const QString outputHash = QStringLiteral("0123456789abcdef").repeated(4);

class OutputHistoryTest : public testing::ConfigurationHistoryTest {
protected:
    RecordBackupAttemptCommand::Fields backupFields(const char* at = changedText) {
        return {.context = context(at),
                .attemptKind = domain::BackupAttemptKind::created,
                .applicationVersion = QStringLiteral("1.4.0; backup-format=3"),
                .schemaVersion = 61,
                .artifactHash = outputHash,
                .artifactSizeBytes = 2048,
                .destinationProviderLabel = QStringLiteral("Files"),
                .result = HistoryOperationResult::succeeded,
                .safeFailureCode = std::nullopt};
    }

    RecordHtmlExportCommand::Fields exportFields(const char* at = changedText) {
        return {.context = context(at),
                .selectionJson = QStringLiteral(R"({"properties":[],"year":2024})"),
                .artifactRelativeToken = QStringLiteral("exports/report.html"),
                .artifactHash = outputHash,
                .artifactSizeBytes = 4096,
                .schemaVersion = 1,
                .calculationVersion = QStringLiteral("calc.v1"),
                .result = HistoryOperationResult::succeeded,
                .privacyAcknowledged = true,
                .safeFailureCode = std::nullopt};
    }

    auto recordBackup(const RecordBackupAttemptCommand::Fields& fields) {
        return history().recordBackupAttempt(RecordBackupAttemptCommand::create(fields).value());
    }

    auto recordExport(const RecordHtmlExportCommand::Fields& fields) {
        return history().recordHtmlExport(RecordHtmlExportCommand::create(fields).value());
    }
};

TEST_F(OutputHistoryTest, ABackupLabelNamingASecretIsRefusedAndNothingIsWritten) {
    RecordBackupAttemptCommand::Fields fields = backupFields();
    fields.destinationProviderLabel = QStringLiteral("Secret drive");
    const auto refused = recordBackup(fields);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().code(), QStringLiteral("backup_history_invalid"));
    EXPECT_EQ(refused.failure().kind(), domain::ConfigurationHistoryFailureKind::invalidInput);
    EXPECT_FALSE(refused.failure().retryable());
    EXPECT_EQ(count("SELECT count(*) FROM backup_history"), 0);
}

TEST_F(OutputHistoryTest, BackupAttemptsFollowTheLabelArtifactAndVersionRules) {
    using Edit = std::function<void(RecordBackupAttemptCommand::Fields&)>;
    const auto failed = [](RecordBackupAttemptCommand::Fields& f) {
        f.result = HistoryOperationResult::cancelled;
        f.safeFailureCode = QStringLiteral("user_cancelled");
    };
    const struct {
        const char* name;
        Edit edit;
        bool stored;
    } cases[]{
        {"label of 121 after trimming",
         [](auto& f) { f.destinationProviderLabel = QString(121, u'l') + "  "; }, false},
        {"private key in capitals",
         [](auto& f) { f.destinationProviderLabel = QStringLiteral("My PRIVATE Key vault"); },
         false},
        {"private key with a hyphen",
         [](auto& f) { f.destinationProviderLabel = QStringLiteral("private-key vault"); }, true},
        {"a script address", [](auto& f) { f.destinationProviderLabel = "javascript:x"; }, false},
        {"cancelled with a hash and no size",
         [&](auto& f) {
             failed(f);
             f.artifactSizeBytes = std::nullopt;
         },
         false},
        {"cancelled with hash and size", failed, true},
        {"cancelled without either",
         [&](auto& f) {
             failed(f);
             f.artifactHash = std::nullopt;
             f.artifactSizeBytes = std::nullopt;
         },
         true},
        {"succeeded with size 0", [](auto& f) { f.artifactSizeBytes = 0; }, false},
        {"version of 81", [](auto& f) { f.applicationVersion = QString(81, u'v'); }, false},
    };
    int stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordBackupAttemptCommand::Fields fields = backupFields();
        c.edit(fields);
        const auto result = recordBackup(fields);
        if (c.stored) {
            EXPECT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
            ++stored;
        } else {
            ASSERT_TRUE(result.isRejected());
            EXPECT_EQ(result.failure().code(), QStringLiteral("backup_history_invalid"));
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM backup_history"), stored);
}

TEST_F(OutputHistoryTest, ABackupIsStoredWithItsLabelTrimmedAndItsVersionAsGiven) {
    RecordBackupAttemptCommand::Fields fields = backupFields();
    fields.destinationProviderLabel = QStringLiteral("  Files  ");
    fields.applicationVersion = QStringLiteral(" 1.4.0 ");
    const auto recorded = recordBackup(fields);
    ASSERT_TRUE(recorded.isSuccess());
    const auto& r = recorded.value().fields();
    EXPECT_EQ(r.destinationProviderLabel, QStringLiteral("Files"));
    EXPECT_EQ(r.applicationVersion, QStringLiteral(" 1.4.0 "));
    EXPECT_EQ(r.artifactSizeBytes, 2048);
    EXPECT_EQ(r.portfolioId, portfolio);
    EXPECT_EQ(r.createdAt, testing::scopeInstant(changedText));
    EXPECT_EQ(query("SELECT created_at FROM backup_history"), QStringList{changedText});
}

TEST_F(OutputHistoryTest, HtmlExportsFollowTheSelectionTokenAndVersionRules) {
    using Edit = std::function<void(RecordHtmlExportCommand::Fields&)>;
    const auto failed = [](RecordHtmlExportCommand::Fields& f) {
        f.result = HistoryOperationResult::failed;
        f.artifactRelativeToken = std::nullopt;
        f.artifactHash = std::nullopt;
        f.artifactSizeBytes = 0;
        f.privacyAcknowledged = false;
        f.safeFailureCode = QStringLiteral("export_write_failed");
    };
    const struct {
        const char* name;
        Edit edit;
        bool stored;
    } cases[]{
        {"keys in descending order", [](auto& f) { f.selectionJson = R"({"b":1,"a":2})"; }, false},
        {"empty object", [](auto& f) { f.selectionJson = QStringLiteral("{}"); }, true},
        {"a list", [](auto& f) { f.selectionJson = QStringLiteral("[]"); }, false},
        {"space after a colon", [](auto& f) { f.selectionJson = R"({"a": 1})"; }, false},
        {"secret inside a word", [](auto& f) { f.selectionJson = R"({"a":"secretive"})"; }, false},
        {"not acknowledged", [](auto& f) { f.privacyAcknowledged = false; }, false},
        {"two dots in the token", [](auto& f) { f.artifactRelativeToken = "exports/a..html"; },
         false},
        {"failed without acknowledgement", failed, true},
        {"failed with a token",
         [&](auto& f) {
             failed(f);
             f.artifactRelativeToken = QStringLiteral("exports/report.html");
         },
         false},
        {"calculation version of one letter", [](auto& f) { f.calculationVersion = "c"; }, false},
        {"calculation version from a digit", [](auto& f) { f.calculationVersion = "1c"; }, false},
        {"calculation version a1", [](auto& f) { f.calculationVersion = "a1"; }, true},
    };
    int stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordHtmlExportCommand::Fields fields = exportFields();
        c.edit(fields);
        const auto result = recordExport(fields);
        if (c.stored) {
            EXPECT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
            ++stored;
        } else {
            ASSERT_TRUE(result.isRejected());
            EXPECT_EQ(result.failure().code(), QStringLiteral("html_export_manifest_invalid"));
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM html_export_manifests"), stored);
}

TEST_F(OutputHistoryTest, ListsHoldEveryRowNewestFirstWithTiesById) {
    EXPECT_TRUE(history().backupHistory(portfolio).value().isEmpty());
    EXPECT_TRUE(history().htmlExportHistory(portfolio).value().isEmpty());
    const auto early = recordBackup(backupFields()).value();
    const auto tied = recordBackup(backupFields()).value();
    const auto later = recordBackup(backupFields("2024-05-01T12:00:00.000001Z")).value();
    QStringList listed;
    const auto backups = history().backupHistory(portfolio);
    for (const auto& record : backups.value()) {
        listed << record.fields().id.text();
    }
    EXPECT_EQ(listed, (QStringList{later.fields().id.text(), early.fields().id.text(),
                                   tied.fields().id.text()}));

    const auto first = recordExport(exportFields()).value();
    const auto second = recordExport(exportFields("2024-05-01T12:00:00.000001Z")).value();
    const auto exports = history().htmlExportHistory(portfolio).value();
    ASSERT_EQ(exports.size(), 2);
    EXPECT_EQ(exports[0].fields().id, second.fields().id);
    EXPECT_EQ(exports[1].fields().id, first.fields().id);
    EXPECT_TRUE(exports[1].fields().privacyAcknowledged);
    EXPECT_EQ(exports[1].fields().auditCorrelationId, first.fields().auditCorrelationId);
}

TEST_F(OutputHistoryTest, AnUnknownPortfolioIsAConstraintConflict) {
    RecordBackupAttemptCommand::Fields fields = backupFields();
    fields.context = domain::ConfigurationMutationContext(gateway->idGenerator().next(),
                                                          gateway->idGenerator().next(),
                                                          testing::scopeInstant(changedText));
    const auto refused = recordBackup(fields);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().code(), QStringLiteral("configuration_constraint_conflict"));
}

}  // namespace
}  // namespace corvel::data
