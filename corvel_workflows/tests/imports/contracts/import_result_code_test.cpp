#include "corvel_workflows/imports/contracts/import_result_code.h"
#include "corvel_domain/imports/import_enums.h"
#include "corvel_workflows/imports/contracts/import_listing_platform_key.h"
#include "corvel_workflows/imports/contracts/import_wizard_notice.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::workflows {
namespace {

using domain::ImportSeverity;
using domain::ImportWizardNoticeKind;

TEST(ImportResultCodeTest, DeclarationAndCodeTextOrdersDiffer) {
    const std::span<const ImportResultCode> all = allImportResultCodes();
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), ImportResultCode::emptyFile);
    EXPECT_EQ(all.back(), ImportResultCode::cancelledBeforeCommit);

    QSet<QString> texts;
    for (ImportResultCode code : all) {
        const QString text = importResultCodeText(code);
        EXPECT_TRUE(text.startsWith(QLatin1String("IMPORT_"))) << text.toStdString();
        EXPECT_EQ(parseImportResultCode(text), code);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 24);

    const QList<ImportResultCode> sorted =
        sortedByCodeText(QList<ImportResultCode>(all.begin(), all.end()));
    ASSERT_EQ(sorted.size(), 24);
    EXPECT_EQ(importResultCodeText(sorted.front()), "IMPORT_ADJUSTMENT_BREAKDOWN_UNKNOWN");
    EXPECT_EQ(importResultCodeText(sorted.back()), "IMPORT_UNSUPPORTED_ENCODING");
    EXPECT_EQ(sortedByCodeText({ImportResultCode::nightOverlap, ImportResultCode::emptyFile,
                                ImportResultCode::nightOverlap}),
              (QList{ImportResultCode::emptyFile, ImportResultCode::nightOverlap}));

    EXPECT_EQ(importResultDebugText(ImportResultCode::payoutOnlyRateInsufficient),
              "ImportResultCode.payoutOnlyRateInsufficient");
    EXPECT_EQ(parseImportResultCode(u"emptyFile"), std::nullopt);
    EXPECT_EQ(parseImportResultCode(u"import_empty_file"), std::nullopt);
}

TEST(ImportResultCodeTest, OnlyCancellationIsInfoAndItNeverBlocks) {
    QList<ImportResultCode> infos;
    QList<ImportResultCode> warnings;
    for (ImportResultCode code : allImportResultCodes()) {
        if (importResultSeverity(code) == ImportSeverity::info) {
            infos.append(code);
        } else if (importResultSeverity(code) == ImportSeverity::warning) {
            warnings.append(code);
        }
    }
    EXPECT_EQ(infos, QList{ImportResultCode::cancelledBeforeCommit});
    EXPECT_EQ(warnings, (QList{ImportResultCode::unknownOptionalColumn,
                               ImportResultCode::adjustmentBreakdownUnknown,
                               ImportResultCode::exactRowDuplicate,
                               ImportResultCode::businessOverlap, ImportResultCode::nightOverlap,
                               ImportResultCode::payoutOnlyRateInsufficient}));

    const ImportResultCode cancelledOnly[]{ImportResultCode::cancelledBeforeCommit,
                                           ImportResultCode::nightOverlap};
    EXPECT_FALSE(anyBlocking(cancelledOnly));
    const ImportResultCode withBlocking[]{ImportResultCode::cancelledBeforeCommit,
                                          ImportResultCode::currencyMismatch};
    EXPECT_TRUE(anyBlocking(withBlocking));

    EXPECT_EQ(base::enumText(ImportSeverity::info), "info");
    EXPECT_EQ(domain::parseImportSeverity(u"info"), ImportSeverity::info);
}

TEST(ImportResultCodeTest, PlatformKeyTexts) {
    EXPECT_EQ(importListingPlatformKeyText(ImportListingPlatformKey::airbnb), "airbnb");
    EXPECT_EQ(importListingPlatformDisplayName(ImportListingPlatformKey::airbnb), "Airbnb");
    EXPECT_EQ(base::enumDiagnosticText(ImportListingPlatformKey::airbnb),
              "ImportListingPlatformKey.airbnb");
}

TEST(ImportWizardNoticeTest, StableCodePrefersResultCodeThenCodeThenKind) {
    struct Case {
        ImportWizardNotice notice;
        QString stableCode;
    };
    const Case cases[]{
        {ImportWizardNotice(ImportWizardNoticeKind::recoverableFailure, true,
                            ImportResultCode::previewStale, QStringLiteral("IMPORT_OTHER")),
         QStringLiteral("IMPORT_PREVIEW_STALE")},
        {ImportWizardNotice::recoverableFailure(QStringLiteral("IMPORT_COMMIT_HANDOFF_FAILED")),
         QStringLiteral("IMPORT_COMMIT_HANDOFF_FAILED")},
        {ImportWizardNotice::pickerCancelled(), QStringLiteral("pickerCancelled")},
        {ImportWizardNotice::previewRegenerated(), QStringLiteral("previewRegenerated")},
        {ImportWizardNotice::cancelled(), QStringLiteral("IMPORT_CANCELLED_BEFORE_COMMIT")},
        {ImportWizardNotice::reselectionRequired(), QStringLiteral("IMPORT_PREVIEW_STALE")},
        {ImportWizardNotice::profileNotCertified(), QStringLiteral("IMPORT_PROFILE_NOT_CERTIFIED")},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(testCase.notice.stableCode(), testCase.stableCode);
    }
    EXPECT_FALSE(ImportWizardNotice::profileNotCertified().recoverable());
}

TEST(ImportWizardNoticeTest, SourceFailureFollowsRetryableFlag) {
    const ImportWizardNotice retryable =
        ImportWizardNotice::sourceFailure(QStringLiteral("mapping_read_failed"), true);
    EXPECT_EQ(retryable.kind(), ImportWizardNoticeKind::recoverableFailure);
    EXPECT_TRUE(retryable.recoverable());
    EXPECT_EQ(retryable.stableCode(), "mapping_read_failed");

    const ImportWizardNotice final =
        ImportWizardNotice::sourceFailure(QStringLiteral("mapping_read_failed"), false);
    EXPECT_EQ(final.kind(), ImportWizardNoticeKind::blockingFailure);
    EXPECT_FALSE(final.recoverable());
    EXPECT_EQ(final.resultCode(), std::nullopt);
}

}  // namespace
}  // namespace corvel::workflows
