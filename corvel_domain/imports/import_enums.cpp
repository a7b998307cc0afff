#include "corvel_domain/imports/import_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kImportDuplicateDecision[]{
    {ImportDuplicateDecision::none, "none"},
    {ImportDuplicateDecision::skip, "skip"},
    {ImportDuplicateDecision::replace, "replace"},
};
constexpr base::EnumTextEntry kImportPreviewStatus[]{
    {ImportPreviewStatus::ready, "ready"},
    {ImportPreviewStatus::mappingRequired, "mappingRequired"},
    {ImportPreviewStatus::duplicate, "duplicate"},
    {ImportPreviewStatus::invalid, "invalid"},
    {ImportPreviewStatus::unsupportedProfile, "unsupportedProfile"},
};
constexpr base::EnumTextEntry kImportCommitStatus[]{
    {ImportCommitStatus::pending, "pending"},
    {ImportCommitStatus::committed, "committed"},
    {ImportCommitStatus::failed, "failed"},
};
constexpr base::EnumTextEntry kImportRollbackStatus[]{
    {ImportRollbackStatus::notRequested, "notRequested"},
    {ImportRollbackStatus::eligible, "eligible"},
    {ImportRollbackStatus::rolledBack, "rolledBack"},
    {ImportRollbackStatus::conflicted, "conflicted"},
};
constexpr base::EnumTextEntry kImportRowStatus[]{
    {ImportRowStatus::ready, "ready"},
    {ImportRowStatus::mappingRequired, "mappingRequired"},
    {ImportRowStatus::duplicate, "duplicate"},
    {ImportRowStatus::skipped, "skipped"},
    {ImportRowStatus::committed, "committed"},
    {ImportRowStatus::failed, "failed"},
    {ImportRowStatus::rolledBack, "rolledBack"},
};
constexpr base::EnumTextEntry kImportMappingState[]{
    {ImportMappingState::confirmed, "confirmed"},
    {ImportMappingState::ambiguous, "ambiguous"},
};
constexpr base::EnumTextEntry kImportMappingStatus[]{
    {ImportMappingStatus::active, "active"},
    {ImportMappingStatus::archived, "archived"},
};
constexpr base::EnumTextEntry kImportCreatedRecordKind[]{
    {ImportCreatedRecordKind::stay, "stay"},
    {ImportCreatedRecordKind::income, "income"},
    {ImportCreatedRecordKind::expense, "expense"},
};
constexpr base::EnumTextEntry kImportWizardStage[]{
    {ImportWizardStage::selectFile, "selectFile"},
    {ImportWizardStage::analyzing, "analyzing"},
    {ImportWizardStage::resolveSchema, "resolveSchema"},
    {ImportWizardStage::mapListings, "mapListings"},
    {ImportWizardStage::reviewWarnings, "reviewWarnings"},
    {ImportWizardStage::preview, "preview"},
    {ImportWizardStage::commitHandoff, "commitHandoff"},
};
constexpr base::EnumTextEntry kImportWizardOperation[]{
    {ImportWizardOperation::none, "none"},
    {ImportWizardOperation::selectingDocument, "selectingDocument"},
    {ImportWizardOperation::analyzingDocument, "analyzingDocument"},
    {ImportWizardOperation::resolvingMappings, "resolvingMappings"},
    {ImportWizardOperation::buildingPreview, "buildingPreview"},
    {ImportWizardOperation::checkingFreshness, "checkingFreshness"},
    {ImportWizardOperation::handingOffCommit, "handingOffCommit"},
};
constexpr base::EnumTextEntry kImportWizardNoticeKind[]{
    {ImportWizardNoticeKind::blockingFailure, "blockingFailure"},
    {ImportWizardNoticeKind::recoverableFailure, "recoverableFailure"},
    {ImportWizardNoticeKind::cancelled, "cancelled"},
    {ImportWizardNoticeKind::pickerCancelled, "pickerCancelled"},
    {ImportWizardNoticeKind::previewRegenerated, "previewRegenerated"},
    {ImportWizardNoticeKind::previewStale, "previewStale"},
    {ImportWizardNoticeKind::reselectionRequired, "reselectionRequired"},
};
constexpr base::EnumTextEntry kImportMappingResolutionOutcome[]{
    {ImportMappingResolutionOutcome::cancelled, "cancelled"},
    {ImportMappingResolutionOutcome::unavailable, "unavailable"},
};
constexpr base::EnumTextEntry kImportProfileSupportState[]{
    {ImportProfileSupportState::certified, "certified"},
};
constexpr base::EnumTextEntry kImportFinancialComponent[]{
    {ImportFinancialComponent::accommodationRevenue, "accommodationRevenue"},
    {ImportFinancialComponent::cleaningRevenue, "cleaningRevenue"},
    {ImportFinancialComponent::otherGuestRevenue, "otherGuestRevenue"},
    {ImportFinancialComponent::platformFee, "platformFee"},
    {ImportFinancialComponent::passThroughTax, "passThroughTax"},
    {ImportFinancialComponent::refund, "refund"},
    {ImportFinancialComponent::adjustment, "adjustment"},
    {ImportFinancialComponent::cohostAmount, "cohostAmount"},
    {ImportFinancialComponent::netRentalPayout, "netRentalPayout"},
    {ImportFinancialComponent::payoutCashMovement, "payoutCashMovement"},
};
constexpr base::EnumTextEntry kImportNightlyProvenance[]{
    {ImportNightlyProvenance::sourceExact, "sourceExact"},
    {ImportNightlyProvenance::derivedEligible, "derivedEligible"},
    {ImportNightlyProvenance::userConfirmedReplacement, "userConfirmedReplacement"},
    {ImportNightlyProvenance::incompleteForRateAnalysis, "incompleteForRateAnalysis"},
};
constexpr base::EnumTextEntry kImportListingMappingState[]{
    {ImportListingMappingState::mappedActive, "mappedActive"},
    {ImportListingMappingState::mappedArchived, "mappedArchived"},
    {ImportListingMappingState::unmapped, "unmapped"},
    {ImportListingMappingState::ambiguous, "ambiguous"},
    {ImportListingMappingState::invalid, "invalid"},
};
constexpr base::EnumTextEntry kImportSeverity[]{
    {ImportSeverity::blocking, "blocking"},
    {ImportSeverity::warning, "warning"},
    {ImportSeverity::info, "info"},
};
constexpr base::EnumTextEntry kImportNormalizationIssueCode[]{
    {ImportNormalizationIssueCode::invalidDate, "invalidDate"},
    {ImportNormalizationIssueCode::invalidMoney, "invalidMoney"},
    {ImportNormalizationIssueCode::invalidCurrency, "invalidCurrency"},
    {ImportNormalizationIssueCode::mixedCurrency, "mixedCurrency"},
    {ImportNormalizationIssueCode::currencyMismatch, "currencyMismatch"},
    {ImportNormalizationIssueCode::invalidMapping, "invalidMapping"},
    {ImportNormalizationIssueCode::invalidNightlyCoverage, "invalidNightlyCoverage"},
    {ImportNormalizationIssueCode::invalidSourceIdentity, "invalidSourceIdentity"},
    {ImportNormalizationIssueCode::payoutOnlyRateInsufficient, "payoutOnlyRateInsufficient"},
    {ImportNormalizationIssueCode::upstreamRowResult, "upstreamRowResult"},
};
constexpr base::EnumTextEntry kImportMappingResumeAction[]{
    {ImportMappingResumeAction::createOrMapProperty, "createOrMapProperty"},
    {ImportMappingResumeAction::selectActiveProperty, "selectActiveProperty"},
    {ImportMappingResumeAction::resolveAmbiguousMapping, "resolveAmbiguousMapping"},
    {ImportMappingResumeAction::repairInvalidMapping, "repairInvalidMapping"},
};
constexpr base::EnumTextEntry kImportProposedRecordKind[]{
    {ImportProposedRecordKind::guestRevenue, "guestRevenue"},
    {ImportProposedRecordKind::platformFee, "platformFee"},
    {ImportProposedRecordKind::passThroughTax, "passThroughTax"},
    {ImportProposedRecordKind::adjustmentOrRefund, "adjustmentOrRefund"},
    {ImportProposedRecordKind::cohostAmount, "cohostAmount"},
    {ImportProposedRecordKind::payoutCashMovement, "payoutCashMovement"},
};

}  // namespace

base::EnumTextTable enumTextTable(ImportDuplicateDecision) {
    return {"ImportDuplicateDecision", kImportDuplicateDecision};
}

base::EnumTextTable enumTextTable(ImportPreviewStatus) {
    return {"ImportPreviewStatus", kImportPreviewStatus};
}

base::EnumTextTable enumTextTable(ImportCommitStatus) {
    return {"ImportCommitStatus", kImportCommitStatus};
}

base::EnumTextTable enumTextTable(ImportRollbackStatus) {
    return {"ImportRollbackStatus", kImportRollbackStatus};
}

base::EnumTextTable enumTextTable(ImportRowStatus) {
    return {"ImportRowStatus", kImportRowStatus};
}

base::EnumTextTable enumTextTable(ImportMappingState) {
    return {"ImportMappingState", kImportMappingState};
}

base::EnumTextTable enumTextTable(ImportMappingStatus) {
    return {"ImportMappingStatus", kImportMappingStatus};
}

base::EnumTextTable enumTextTable(ImportCreatedRecordKind) {
    return {"ImportCreatedRecordKind", kImportCreatedRecordKind};
}

base::EnumTextTable enumTextTable(ImportWizardStage) {
    return {"ImportWizardStage", kImportWizardStage};
}

base::EnumTextTable enumTextTable(ImportWizardOperation) {
    return {"ImportWizardOperation", kImportWizardOperation};
}

base::EnumTextTable enumTextTable(ImportWizardNoticeKind) {
    return {"ImportWizardNoticeKind", kImportWizardNoticeKind};
}

base::EnumTextTable enumTextTable(ImportMappingResolutionOutcome) {
    return {"ImportMappingResolutionOutcome", kImportMappingResolutionOutcome};
}

base::EnumTextTable enumTextTable(ImportProfileSupportState) {
    return {"ImportProfileSupportState", kImportProfileSupportState};
}

base::EnumTextTable enumTextTable(ImportFinancialComponent) {
    return {"ImportFinancialComponent", kImportFinancialComponent};
}

base::EnumTextTable enumTextTable(ImportNightlyProvenance) {
    return {"ImportNightlyProvenance", kImportNightlyProvenance};
}

base::EnumTextTable enumTextTable(ImportListingMappingState) {
    return {"ImportListingMappingState", kImportListingMappingState};
}

base::EnumTextTable enumTextTable(ImportSeverity) {
    return {"ImportSeverity", kImportSeverity};
}

base::EnumTextTable enumTextTable(ImportNormalizationIssueCode) {
    return {"ImportNormalizationIssueCode", kImportNormalizationIssueCode};
}

base::EnumTextTable enumTextTable(ImportMappingResumeAction) {
    return {"ImportMappingResumeAction", kImportMappingResumeAction};
}

base::EnumTextTable enumTextTable(ImportProposedRecordKind) {
    return {"ImportProposedRecordKind", kImportProposedRecordKind};
}

std::optional<ImportDuplicateDecision> parseImportDuplicateDecision(QStringView text) {
    return base::parseEnumText<ImportDuplicateDecision>(text);
}
std::optional<ImportPreviewStatus> parseImportPreviewStatus(QStringView text) {
    return base::parseEnumText<ImportPreviewStatus>(text);
}
std::optional<ImportCommitStatus> parseImportCommitStatus(QStringView text) {
    return base::parseEnumText<ImportCommitStatus>(text);
}
std::optional<ImportRollbackStatus> parseImportRollbackStatus(QStringView text) {
    return base::parseEnumText<ImportRollbackStatus>(text);
}
std::optional<ImportRowStatus> parseImportRowStatus(QStringView text) {
    return base::parseEnumText<ImportRowStatus>(text);
}
std::optional<ImportMappingState> parseImportMappingState(QStringView text) {
    return base::parseEnumText<ImportMappingState>(text);
}
std::optional<ImportMappingStatus> parseImportMappingStatus(QStringView text) {
    return base::parseEnumText<ImportMappingStatus>(text);
}
std::optional<ImportCreatedRecordKind> parseImportCreatedRecordKind(QStringView text) {
    return base::parseEnumText<ImportCreatedRecordKind>(text);
}
std::optional<ImportWizardStage> parseImportWizardStage(QStringView text) {
    return base::parseEnumText<ImportWizardStage>(text);
}
std::optional<ImportWizardOperation> parseImportWizardOperation(QStringView text) {
    return base::parseEnumText<ImportWizardOperation>(text);
}
std::optional<ImportWizardNoticeKind> parseImportWizardNoticeKind(QStringView text) {
    return base::parseEnumText<ImportWizardNoticeKind>(text);
}
std::optional<ImportMappingResolutionOutcome> parseImportMappingResolutionOutcome(
    QStringView text) {
    return base::parseEnumText<ImportMappingResolutionOutcome>(text);
}
std::optional<ImportProfileSupportState> parseImportProfileSupportState(QStringView text) {
    return base::parseEnumText<ImportProfileSupportState>(text);
}
std::optional<ImportFinancialComponent> parseImportFinancialComponent(QStringView text) {
    return base::parseEnumText<ImportFinancialComponent>(text);
}
std::optional<ImportNightlyProvenance> parseImportNightlyProvenance(QStringView text) {
    return base::parseEnumText<ImportNightlyProvenance>(text);
}
std::optional<ImportListingMappingState> parseImportListingMappingState(QStringView text) {
    return base::parseEnumText<ImportListingMappingState>(text);
}
std::optional<ImportSeverity> parseImportSeverity(QStringView text) {
    return base::parseEnumText<ImportSeverity>(text);
}
std::optional<ImportNormalizationIssueCode> parseImportNormalizationIssueCode(QStringView text) {
    return base::parseEnumText<ImportNormalizationIssueCode>(text);
}
std::optional<ImportMappingResumeAction> parseImportMappingResumeAction(QStringView text) {
    return base::parseEnumText<ImportMappingResumeAction>(text);
}
std::optional<ImportProposedRecordKind> parseImportProposedRecordKind(QStringView text) {
    return base::parseEnumText<ImportProposedRecordKind>(text);
}

}  // namespace corvel::domain
