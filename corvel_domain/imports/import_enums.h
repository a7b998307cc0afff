#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Import enumerations. Persistence values are stored under their names (parse followed by the
// enumeration name reads them back exactly).

enum class ImportDuplicateDecision { none, skip, replace };
enum class ImportPreviewStatus { ready, mappingRequired, duplicate, invalid, unsupportedProfile };
enum class ImportCommitStatus { pending, committed, failed };
enum class ImportRollbackStatus { notRequested, eligible, rolledBack, conflicted };
enum class ImportRowStatus {
    ready,
    mappingRequired,
    duplicate,
    skipped,
    committed,
    failed,
    rolledBack
};
enum class ImportMappingState { confirmed, ambiguous };
enum class ImportMappingStatus { active, archived };
enum class ImportCreatedRecordKind { stay, income, expense };
enum class ImportWizardStage {
    selectFile,
    analyzing,
    resolveSchema,
    mapListings,
    reviewWarnings,
    preview,
    commitHandoff
};
enum class ImportWizardOperation {
    none,
    selectingDocument,
    analyzingDocument,
    resolvingMappings,
    buildingPreview,
    checkingFreshness,
    handingOffCommit
};
enum class ImportWizardNoticeKind {
    blockingFailure,
    recoverableFailure,
    cancelled,
    pickerCancelled,
    previewRegenerated,
    previewStale,
    reselectionRequired
};
enum class ImportMappingResolutionOutcome { cancelled, unavailable };
enum class ImportProfileSupportState { certified };
enum class ImportFinancialComponent {
    accommodationRevenue,
    cleaningRevenue,
    otherGuestRevenue,
    platformFee,
    passThroughTax,
    refund,
    adjustment,
    cohostAmount,
    netRentalPayout,
    payoutCashMovement
};
enum class ImportNightlyProvenance {
    sourceExact,
    derivedEligible,
    userConfirmedReplacement,
    incompleteForRateAnalysis
};
enum class ImportListingMappingState { mappedActive, mappedArchived, unmapped, ambiguous, invalid };
enum class ImportSeverity { blocking, warning, info };
enum class ImportNormalizationIssueCode {
    invalidDate,
    invalidMoney,
    invalidCurrency,
    mixedCurrency,
    currencyMismatch,
    invalidMapping,
    invalidNightlyCoverage,
    invalidSourceIdentity,
    payoutOnlyRateInsufficient,
    upstreamRowResult
};
enum class ImportMappingResumeAction {
    createOrMapProperty,
    selectActiveProperty,
    resolveAmbiguousMapping,
    repairInvalidMapping
};
enum class ImportProposedRecordKind {
    guestRevenue,
    platformFee,
    passThroughTax,
    adjustmentOrRefund,
    cohostAmount,
    payoutCashMovement
};

std::optional<ImportDuplicateDecision> parseImportDuplicateDecision(QStringView text);
std::optional<ImportPreviewStatus> parseImportPreviewStatus(QStringView text);
std::optional<ImportCommitStatus> parseImportCommitStatus(QStringView text);
std::optional<ImportRollbackStatus> parseImportRollbackStatus(QStringView text);
std::optional<ImportRowStatus> parseImportRowStatus(QStringView text);
std::optional<ImportMappingState> parseImportMappingState(QStringView text);
std::optional<ImportMappingStatus> parseImportMappingStatus(QStringView text);
std::optional<ImportCreatedRecordKind> parseImportCreatedRecordKind(QStringView text);
std::optional<ImportWizardStage> parseImportWizardStage(QStringView text);
std::optional<ImportWizardOperation> parseImportWizardOperation(QStringView text);
std::optional<ImportWizardNoticeKind> parseImportWizardNoticeKind(QStringView text);
std::optional<ImportMappingResolutionOutcome> parseImportMappingResolutionOutcome(QStringView text);
std::optional<ImportProfileSupportState> parseImportProfileSupportState(QStringView text);
std::optional<ImportFinancialComponent> parseImportFinancialComponent(QStringView text);
std::optional<ImportNightlyProvenance> parseImportNightlyProvenance(QStringView text);
std::optional<ImportListingMappingState> parseImportListingMappingState(QStringView text);
std::optional<ImportSeverity> parseImportSeverity(QStringView text);
std::optional<ImportNormalizationIssueCode> parseImportNormalizationIssueCode(QStringView text);
std::optional<ImportMappingResumeAction> parseImportMappingResumeAction(QStringView text);
std::optional<ImportProposedRecordKind> parseImportProposedRecordKind(QStringView text);

base::EnumTextTable enumTextTable(ImportDuplicateDecision);
base::EnumTextTable enumTextTable(ImportPreviewStatus);
base::EnumTextTable enumTextTable(ImportCommitStatus);
base::EnumTextTable enumTextTable(ImportRollbackStatus);
base::EnumTextTable enumTextTable(ImportRowStatus);
base::EnumTextTable enumTextTable(ImportMappingState);
base::EnumTextTable enumTextTable(ImportMappingStatus);
base::EnumTextTable enumTextTable(ImportCreatedRecordKind);
base::EnumTextTable enumTextTable(ImportWizardStage);
base::EnumTextTable enumTextTable(ImportWizardOperation);
base::EnumTextTable enumTextTable(ImportWizardNoticeKind);
base::EnumTextTable enumTextTable(ImportMappingResolutionOutcome);
base::EnumTextTable enumTextTable(ImportProfileSupportState);
base::EnumTextTable enumTextTable(ImportFinancialComponent);
base::EnumTextTable enumTextTable(ImportNightlyProvenance);
base::EnumTextTable enumTextTable(ImportListingMappingState);
base::EnumTextTable enumTextTable(ImportSeverity);
base::EnumTextTable enumTextTable(ImportNormalizationIssueCode);
base::EnumTextTable enumTextTable(ImportMappingResumeAction);
base::EnumTextTable enumTextTable(ImportProposedRecordKind);

}  // namespace corvel::domain
