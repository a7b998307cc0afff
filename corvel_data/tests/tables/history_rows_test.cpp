#include "corvel_data/tables/backup_history_row.h"
#include "corvel_data/tables/html_export_manifest_row.h"
#include "corvel_data/tests/tables/analysis_rows_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::history_rows_cases {
namespace {

using namespace testing;

const QString artifactHash = QStringLiteral("0123456789abcdef").repeated(4);

BackupHistoryRow::Fields backupFields() {
    return {.id = typedRowsId(400),
            .portfolioId = typedRowsPortfolio,
            .attemptKind = QStringLiteral("created"),
            .appVersion = QStringLiteral("1.4.0; backup-format=3"),
            .schemaVersion = 61,
            .artifactHash = artifactHash,
            .artifactSizeBytes = 2048,
            .destinationProviderLabel = QStringLiteral("Files"),
            .result = QStringLiteral("succeeded"),
            .safeFailureCode = std::nullopt,
            .createdAt = typedRowsInstant};
}

HtmlExportManifestRow::Fields exportFields() {
    return {.id = typedRowsId(410),
            .portfolioId = typedRowsPortfolio,
            .selectionJson = QStringLiteral("{\"year\":2024}"),
            .artifactRelativeToken = QStringLiteral("exports/2024.html"),
            .artifactHash = artifactHash,
            .artifactSizeBytes = 4096,
            .schemaVersion = 1,
            .calculationVersion = QStringLiteral("calc.v1"),
            .result = QStringLiteral("succeeded"),
            .privacyAcknowledged = true,
            .auditCorrelationId = typedRowsId(411),
            .safeFailureCode = std::nullopt,
            .createdAt = typedRowsInstant};
}

template <class Edit>
AnalysisWrite backup(Edit edit) {
    return analysisRowInsert<BackupHistoryRow>(backupFields(), edit);
}

template <class Edit>
AnalysisWrite htmlExport(Edit edit) {
    return analysisRowInsert<HtmlExportManifestRow>(exportFields(), edit);
}

// A failed export carries no artifact.
void failedExport(HtmlExportManifestRow::Fields& e) {
    e.result = QStringLiteral("failed");
    e.artifactRelativeToken = std::nullopt;
    e.artifactHash = std::nullopt;
    e.artifactSizeBytes = std::nullopt;
}

const auto asIs = [](auto&) {};

const AnalysisRowsCase backupCases[] = {
    {"Succeeded", {}, backup(asIs), analysisAccepted},
    {"SucceededWithoutHash",
     {},
     backup([](auto& b) { b.artifactHash = std::nullopt; }),
     analysisRefused},
    {"SucceededWithFailureCode",
     {},
     backup([](auto& b) { b.safeFailureCode = QStringLiteral("disk_full"); }),
     analysisRefused},
    {"FailedWithHashAndSize",
     {},
     backup([](auto& b) {
         b.result = QStringLiteral("failed");
         b.safeFailureCode = QStringLiteral("disk_full");
     }),
     analysisAccepted},
    {"LabelWithPasswordInCapitals",
     {},
     backup([](auto& b) { b.destinationProviderLabel = QStringLiteral("My PassWord store"); }),
     analysisRefused},
    {"LabelOf120",
     {},
     backup([](auto& b) { b.destinationProviderLabel = analysisText(120); }),
     analysisAccepted},
    {"LabelOf121",
     {},
     backup([](auto& b) { b.destinationProviderLabel = analysisText(121); }),
     analysisRefused},
    {"FailureCodeWithSpace",
     {},
     backup([](auto& b) {
         b.result = QStringLiteral("cancelled");
         b.safeFailureCode = QStringLiteral("user cancelled");
     }),
     analysisRefused},
    {"FailureCodeOf80",
     {},
     backup([](auto& b) {
         b.result = QStringLiteral("cancelled");
         b.safeFailureCode = analysisText(80);
     }),
     analysisAccepted},
    {"CreatedWithOffset",
     {},
     backup([](auto& b) { b.createdAt = QStringLiteral("2025-03-01T10:00:00.000+00:00"); }),
     analysisRefused},
};

const AnalysisRowsCase exportCases[] = {
    {"Succeeded", {}, htmlExport(asIs), analysisAccepted},
    {"SucceededWithoutAcknowledgement",
     {},
     htmlExport([](auto& e) { e.privacyAcknowledged = false; }),
     analysisRefused},
    {"FailedWithoutAcknowledgement",
     {},
     htmlExport([](auto& e) {
         failedExport(e);
         e.privacyAcknowledged = false;
     }),
     analysisAccepted},
    {"FailedWithToken",
     {},
     htmlExport([](auto& e) {
         failedExport(e);
         e.artifactRelativeToken = QStringLiteral("exports/2024.html");
     }),
     analysisRefused},
    {"TokenFromRoot",
     {},
     htmlExport([](auto& e) { e.artifactRelativeToken = QStringLiteral("/exports/a.html"); }),
     analysisRefused},
    {"TokenWithBackslash",
     {},
     htmlExport([](auto& e) { e.artifactRelativeToken = QStringLiteral("exports\\a.html"); }),
     analysisRefused},
    {"TokenUpwards",
     {},
     htmlExport([](auto& e) { e.artifactRelativeToken = QStringLiteral("../a.html"); }),
     analysisRefused},
    {"TokenWithColon",
     {},
     htmlExport([](auto& e) { e.artifactRelativeToken = QStringLiteral("c:a.html"); }),
     analysisRefused},
    {"TokenOf240",
     {},
     htmlExport([](auto& e) { e.artifactRelativeToken = analysisText(240); }),
     analysisAccepted},
    {"TokenOf241",
     {},
     htmlExport([](auto& e) { e.artifactRelativeToken = analysisText(241); }),
     analysisRefused},
    {"SelectionAsList",
     {},
     htmlExport([](auto& e) { e.selectionJson = QStringLiteral("[]"); }),
     analysisRefused},
    {"FormulaKey",
     {},
     htmlExport([](auto& e) { e.selectionJson = QStringLiteral("{\"formula\":1}"); }),
     analysisRefused},
    {"FormulaInsideAString",
     {},
     htmlExport([](auto& e) { e.selectionJson = QStringLiteral("{\"a\":\"the formula\"}"); }),
     analysisAccepted},
    {"AcknowledgedAsTwo",
     {},
     analysisStatement("INSERT INTO html_export_manifests VALUES "
                       "('01890a5d-ac96-7000-8000-000000000410', "
                       "'01890a5d-ac96-7000-8000-000000000001', '{}', NULL, NULL, NULL, 1, "
                       "'calc.v1', 'failed', 2, '01890a5d-ac96-7000-8000-000000000411', NULL, "
                       "'2025-03-01T10:00:00.000Z')"),
     analysisRefused},
};

class HistoryRowsTest : public TypedRowsTest,
                        public ::testing::WithParamInterface<AnalysisRowsCase> {};

TEST_P(HistoryRowsTest, IsAcceptedOrRefusedByTheSchema) {
    expectAnalysisOutcome(db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Backups, HistoryRowsTest, ::testing::ValuesIn(backupCases),
                         analysisCaseName);
INSTANTIATE_TEST_SUITE_P(HtmlExports, HistoryRowsTest, ::testing::ValuesIn(exportCases),
                         analysisCaseName);

class HistoryReadTest : public TypedRowsTest {};

TEST_F(HistoryReadTest, RowsReadBackEqualToWhatWasWritten) {
    BackupHistoryRow::Fields cancelled = backupFields();
    cancelled.result = QStringLiteral("cancelled");
    cancelled.artifactHash = std::nullopt;
    cancelled.artifactSizeBytes = std::nullopt;
    const BackupHistoryRow backupRow(cancelled);
    HtmlExportManifestRow::Fields failed = exportFields();
    failedExport(failed);
    const HtmlExportManifestRow exportRow(failed);
    written(insertRow(db, backupRow));
    written(insertRow(db, exportRow));

    const QList<ResultRow> backups = resultRows("SELECT * FROM backup_history");
    ASSERT_EQ(backups.size(), 1);
    const auto readBackup = BackupHistoryRowsTable::instance().map(backups[0]);
    ASSERT_TRUE(readBackup.has_value());
    EXPECT_EQ(*readBackup, backupRow);
    EXPECT_EQ(readBackup->artifactSizeBytes(), std::nullopt);
    EXPECT_EQ(readBackup->schemaVersion(), 61);

    const QList<ResultRow> exports = resultRows("SELECT * FROM html_export_manifests");
    ASSERT_EQ(exports.size(), 1);
    const auto readExport = HtmlExportManifestRowsTable::instance().map(exports[0]);
    ASSERT_TRUE(readExport.has_value());
    EXPECT_EQ(*readExport, exportRow);
    EXPECT_TRUE(readExport->privacyAcknowledged());
    EXPECT_EQ(readExport->auditCorrelationId(), typedRowsId(411));
}

}  // namespace
}  // namespace corvel::data::history_rows_cases
