#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Import enumerations. Persistence values are stored under their names (storedName, and
// parse followed by the enumeration name reads them back exactly); textForm gives "Enum.value".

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
enum class ImportSeverity { blocking, warning };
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

QString storedName(ImportDuplicateDecision value);
QString textForm(ImportDuplicateDecision value);
std::optional<ImportDuplicateDecision> parseImportDuplicateDecision(QStringView text);
QString storedName(ImportPreviewStatus value);
QString textForm(ImportPreviewStatus value);
std::optional<ImportPreviewStatus> parseImportPreviewStatus(QStringView text);
QString storedName(ImportCommitStatus value);
QString textForm(ImportCommitStatus value);
std::optional<ImportCommitStatus> parseImportCommitStatus(QStringView text);
QString storedName(ImportRollbackStatus value);
QString textForm(ImportRollbackStatus value);
std::optional<ImportRollbackStatus> parseImportRollbackStatus(QStringView text);
QString storedName(ImportRowStatus value);
QString textForm(ImportRowStatus value);
std::optional<ImportRowStatus> parseImportRowStatus(QStringView text);
QString storedName(ImportMappingState value);
QString textForm(ImportMappingState value);
std::optional<ImportMappingState> parseImportMappingState(QStringView text);
QString storedName(ImportMappingStatus value);
QString textForm(ImportMappingStatus value);
std::optional<ImportMappingStatus> parseImportMappingStatus(QStringView text);
QString storedName(ImportCreatedRecordKind value);
QString textForm(ImportCreatedRecordKind value);
std::optional<ImportCreatedRecordKind> parseImportCreatedRecordKind(QStringView text);
QString storedName(ImportWizardStage value);
QString textForm(ImportWizardStage value);
std::optional<ImportWizardStage> parseImportWizardStage(QStringView text);
QString storedName(ImportWizardOperation value);
QString textForm(ImportWizardOperation value);
std::optional<ImportWizardOperation> parseImportWizardOperation(QStringView text);
QString storedName(ImportWizardNoticeKind value);
QString textForm(ImportWizardNoticeKind value);
std::optional<ImportWizardNoticeKind> parseImportWizardNoticeKind(QStringView text);
QString storedName(ImportMappingResolutionOutcome value);
QString textForm(ImportMappingResolutionOutcome value);
std::optional<ImportMappingResolutionOutcome> parseImportMappingResolutionOutcome(QStringView text);
QString storedName(ImportProfileSupportState value);
QString textForm(ImportProfileSupportState value);
std::optional<ImportProfileSupportState> parseImportProfileSupportState(QStringView text);
QString storedName(ImportFinancialComponent value);
QString textForm(ImportFinancialComponent value);
std::optional<ImportFinancialComponent> parseImportFinancialComponent(QStringView text);
QString storedName(ImportNightlyProvenance value);
QString textForm(ImportNightlyProvenance value);
std::optional<ImportNightlyProvenance> parseImportNightlyProvenance(QStringView text);
QString storedName(ImportListingMappingState value);
QString textForm(ImportListingMappingState value);
std::optional<ImportListingMappingState> parseImportListingMappingState(QStringView text);
QString storedName(ImportSeverity value);
QString textForm(ImportSeverity value);
std::optional<ImportSeverity> parseImportSeverity(QStringView text);
QString storedName(ImportNormalizationIssueCode value);
QString textForm(ImportNormalizationIssueCode value);
std::optional<ImportNormalizationIssueCode> parseImportNormalizationIssueCode(QStringView text);
QString storedName(ImportMappingResumeAction value);
QString textForm(ImportMappingResumeAction value);
std::optional<ImportMappingResumeAction> parseImportMappingResumeAction(QStringView text);
QString storedName(ImportProposedRecordKind value);
QString textForm(ImportProposedRecordKind value);
std::optional<ImportProposedRecordKind> parseImportProposedRecordKind(QStringView text);

}  // namespace corvel::domain
