#include "corvel_domain/imports/import_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

constexpr EnumTexts<ImportDuplicateDecision, 3> kImportDuplicateDecision{{
    {ImportDuplicateDecision::none, "none"},
    {ImportDuplicateDecision::skip, "skip"},
    {ImportDuplicateDecision::replace, "replace"},
}};
constexpr EnumTexts<ImportPreviewStatus, 5> kImportPreviewStatus{{
    {ImportPreviewStatus::ready, "ready"},
    {ImportPreviewStatus::mappingRequired, "mappingRequired"},
    {ImportPreviewStatus::duplicate, "duplicate"},
    {ImportPreviewStatus::invalid, "invalid"},
    {ImportPreviewStatus::unsupportedProfile, "unsupportedProfile"},
}};
constexpr EnumTexts<ImportCommitStatus, 3> kImportCommitStatus{{
    {ImportCommitStatus::pending, "pending"},
    {ImportCommitStatus::committed, "committed"},
    {ImportCommitStatus::failed, "failed"},
}};
constexpr EnumTexts<ImportRollbackStatus, 4> kImportRollbackStatus{{
    {ImportRollbackStatus::notRequested, "notRequested"},
    {ImportRollbackStatus::eligible, "eligible"},
    {ImportRollbackStatus::rolledBack, "rolledBack"},
    {ImportRollbackStatus::conflicted, "conflicted"},
}};
constexpr EnumTexts<ImportRowStatus, 7> kImportRowStatus{{
    {ImportRowStatus::ready, "ready"},
    {ImportRowStatus::mappingRequired, "mappingRequired"},
    {ImportRowStatus::duplicate, "duplicate"},
    {ImportRowStatus::skipped, "skipped"},
    {ImportRowStatus::committed, "committed"},
    {ImportRowStatus::failed, "failed"},
    {ImportRowStatus::rolledBack, "rolledBack"},
}};
constexpr EnumTexts<ImportMappingState, 2> kImportMappingState{{
    {ImportMappingState::confirmed, "confirmed"},
    {ImportMappingState::ambiguous, "ambiguous"},
}};
constexpr EnumTexts<ImportMappingStatus, 2> kImportMappingStatus{{
    {ImportMappingStatus::active, "active"},
    {ImportMappingStatus::archived, "archived"},
}};
constexpr EnumTexts<ImportCreatedRecordKind, 3> kImportCreatedRecordKind{{
    {ImportCreatedRecordKind::stay, "stay"},
    {ImportCreatedRecordKind::income, "income"},
    {ImportCreatedRecordKind::expense, "expense"},
}};
constexpr EnumTexts<ImportWizardStage, 7> kImportWizardStage{{
    {ImportWizardStage::selectFile, "selectFile"},
    {ImportWizardStage::analyzing, "analyzing"},
    {ImportWizardStage::resolveSchema, "resolveSchema"},
    {ImportWizardStage::mapListings, "mapListings"},
    {ImportWizardStage::reviewWarnings, "reviewWarnings"},
    {ImportWizardStage::preview, "preview"},
    {ImportWizardStage::commitHandoff, "commitHandoff"},
}};
constexpr EnumTexts<ImportWizardOperation, 7> kImportWizardOperation{{
    {ImportWizardOperation::none, "none"},
    {ImportWizardOperation::selectingDocument, "selectingDocument"},
    {ImportWizardOperation::analyzingDocument, "analyzingDocument"},
    {ImportWizardOperation::resolvingMappings, "resolvingMappings"},
    {ImportWizardOperation::buildingPreview, "buildingPreview"},
    {ImportWizardOperation::checkingFreshness, "checkingFreshness"},
    {ImportWizardOperation::handingOffCommit, "handingOffCommit"},
}};
constexpr EnumTexts<ImportWizardNoticeKind, 7> kImportWizardNoticeKind{{
    {ImportWizardNoticeKind::blockingFailure, "blockingFailure"},
    {ImportWizardNoticeKind::recoverableFailure, "recoverableFailure"},
    {ImportWizardNoticeKind::cancelled, "cancelled"},
    {ImportWizardNoticeKind::pickerCancelled, "pickerCancelled"},
    {ImportWizardNoticeKind::previewRegenerated, "previewRegenerated"},
    {ImportWizardNoticeKind::previewStale, "previewStale"},
    {ImportWizardNoticeKind::reselectionRequired, "reselectionRequired"},
}};
constexpr EnumTexts<ImportMappingResolutionOutcome, 2> kImportMappingResolutionOutcome{{
    {ImportMappingResolutionOutcome::cancelled, "cancelled"},
    {ImportMappingResolutionOutcome::unavailable, "unavailable"},
}};
constexpr EnumTexts<ImportProfileSupportState, 1> kImportProfileSupportState{{
    {ImportProfileSupportState::certified, "certified"},
}};
constexpr EnumTexts<ImportFinancialComponent, 10> kImportFinancialComponent{{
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
}};
constexpr EnumTexts<ImportNightlyProvenance, 4> kImportNightlyProvenance{{
    {ImportNightlyProvenance::sourceExact, "sourceExact"},
    {ImportNightlyProvenance::derivedEligible, "derivedEligible"},
    {ImportNightlyProvenance::userConfirmedReplacement, "userConfirmedReplacement"},
    {ImportNightlyProvenance::incompleteForRateAnalysis, "incompleteForRateAnalysis"},
}};
constexpr EnumTexts<ImportListingMappingState, 5> kImportListingMappingState{{
    {ImportListingMappingState::mappedActive, "mappedActive"},
    {ImportListingMappingState::mappedArchived, "mappedArchived"},
    {ImportListingMappingState::unmapped, "unmapped"},
    {ImportListingMappingState::ambiguous, "ambiguous"},
    {ImportListingMappingState::invalid, "invalid"},
}};
constexpr EnumTexts<ImportSeverity, 2> kImportSeverity{{
    {ImportSeverity::blocking, "blocking"},
    {ImportSeverity::warning, "warning"},
}};
constexpr EnumTexts<ImportNormalizationIssueCode, 10> kImportNormalizationIssueCode{{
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
}};
constexpr EnumTexts<ImportMappingResumeAction, 4> kImportMappingResumeAction{{
    {ImportMappingResumeAction::createOrMapProperty, "createOrMapProperty"},
    {ImportMappingResumeAction::selectActiveProperty, "selectActiveProperty"},
    {ImportMappingResumeAction::resolveAmbiguousMapping, "resolveAmbiguousMapping"},
    {ImportMappingResumeAction::repairInvalidMapping, "repairInvalidMapping"},
}};
constexpr EnumTexts<ImportProposedRecordKind, 6> kImportProposedRecordKind{{
    {ImportProposedRecordKind::guestRevenue, "guestRevenue"},
    {ImportProposedRecordKind::platformFee, "platformFee"},
    {ImportProposedRecordKind::passThroughTax, "passThroughTax"},
    {ImportProposedRecordKind::adjustmentOrRefund, "adjustmentOrRefund"},
    {ImportProposedRecordKind::cohostAmount, "cohostAmount"},
    {ImportProposedRecordKind::payoutCashMovement, "payoutCashMovement"},
}};

}  // namespace

QString storedName(ImportDuplicateDecision value) {
    return enumText(kImportDuplicateDecision, value);
}
QString textForm(ImportDuplicateDecision value) {
    return QStringLiteral("ImportDuplicateDecision.") + enumText(kImportDuplicateDecision, value);
}
std::optional<ImportDuplicateDecision> parseImportDuplicateDecision(QStringView text) {
    return enumFromText(kImportDuplicateDecision, text);
}
QString storedName(ImportPreviewStatus value) {
    return enumText(kImportPreviewStatus, value);
}
QString textForm(ImportPreviewStatus value) {
    return QStringLiteral("ImportPreviewStatus.") + enumText(kImportPreviewStatus, value);
}
std::optional<ImportPreviewStatus> parseImportPreviewStatus(QStringView text) {
    return enumFromText(kImportPreviewStatus, text);
}
QString storedName(ImportCommitStatus value) {
    return enumText(kImportCommitStatus, value);
}
QString textForm(ImportCommitStatus value) {
    return QStringLiteral("ImportCommitStatus.") + enumText(kImportCommitStatus, value);
}
std::optional<ImportCommitStatus> parseImportCommitStatus(QStringView text) {
    return enumFromText(kImportCommitStatus, text);
}
QString storedName(ImportRollbackStatus value) {
    return enumText(kImportRollbackStatus, value);
}
QString textForm(ImportRollbackStatus value) {
    return QStringLiteral("ImportRollbackStatus.") + enumText(kImportRollbackStatus, value);
}
std::optional<ImportRollbackStatus> parseImportRollbackStatus(QStringView text) {
    return enumFromText(kImportRollbackStatus, text);
}
QString storedName(ImportRowStatus value) {
    return enumText(kImportRowStatus, value);
}
QString textForm(ImportRowStatus value) {
    return QStringLiteral("ImportRowStatus.") + enumText(kImportRowStatus, value);
}
std::optional<ImportRowStatus> parseImportRowStatus(QStringView text) {
    return enumFromText(kImportRowStatus, text);
}
QString storedName(ImportMappingState value) {
    return enumText(kImportMappingState, value);
}
QString textForm(ImportMappingState value) {
    return QStringLiteral("ImportMappingState.") + enumText(kImportMappingState, value);
}
std::optional<ImportMappingState> parseImportMappingState(QStringView text) {
    return enumFromText(kImportMappingState, text);
}
QString storedName(ImportMappingStatus value) {
    return enumText(kImportMappingStatus, value);
}
QString textForm(ImportMappingStatus value) {
    return QStringLiteral("ImportMappingStatus.") + enumText(kImportMappingStatus, value);
}
std::optional<ImportMappingStatus> parseImportMappingStatus(QStringView text) {
    return enumFromText(kImportMappingStatus, text);
}
QString storedName(ImportCreatedRecordKind value) {
    return enumText(kImportCreatedRecordKind, value);
}
QString textForm(ImportCreatedRecordKind value) {
    return QStringLiteral("ImportCreatedRecordKind.") + enumText(kImportCreatedRecordKind, value);
}
std::optional<ImportCreatedRecordKind> parseImportCreatedRecordKind(QStringView text) {
    return enumFromText(kImportCreatedRecordKind, text);
}
QString storedName(ImportWizardStage value) {
    return enumText(kImportWizardStage, value);
}
QString textForm(ImportWizardStage value) {
    return QStringLiteral("ImportWizardStage.") + enumText(kImportWizardStage, value);
}
std::optional<ImportWizardStage> parseImportWizardStage(QStringView text) {
    return enumFromText(kImportWizardStage, text);
}
QString storedName(ImportWizardOperation value) {
    return enumText(kImportWizardOperation, value);
}
QString textForm(ImportWizardOperation value) {
    return QStringLiteral("ImportWizardOperation.") + enumText(kImportWizardOperation, value);
}
std::optional<ImportWizardOperation> parseImportWizardOperation(QStringView text) {
    return enumFromText(kImportWizardOperation, text);
}
QString storedName(ImportWizardNoticeKind value) {
    return enumText(kImportWizardNoticeKind, value);
}
QString textForm(ImportWizardNoticeKind value) {
    return QStringLiteral("ImportWizardNoticeKind.") + enumText(kImportWizardNoticeKind, value);
}
std::optional<ImportWizardNoticeKind> parseImportWizardNoticeKind(QStringView text) {
    return enumFromText(kImportWizardNoticeKind, text);
}
QString storedName(ImportMappingResolutionOutcome value) {
    return enumText(kImportMappingResolutionOutcome, value);
}
QString textForm(ImportMappingResolutionOutcome value) {
    return QStringLiteral("ImportMappingResolutionOutcome.") +
           enumText(kImportMappingResolutionOutcome, value);
}
std::optional<ImportMappingResolutionOutcome> parseImportMappingResolutionOutcome(
    QStringView text) {
    return enumFromText(kImportMappingResolutionOutcome, text);
}
QString storedName(ImportProfileSupportState value) {
    return enumText(kImportProfileSupportState, value);
}
QString textForm(ImportProfileSupportState value) {
    return QStringLiteral("ImportProfileSupportState.") +
           enumText(kImportProfileSupportState, value);
}
std::optional<ImportProfileSupportState> parseImportProfileSupportState(QStringView text) {
    return enumFromText(kImportProfileSupportState, text);
}
QString storedName(ImportFinancialComponent value) {
    return enumText(kImportFinancialComponent, value);
}
QString textForm(ImportFinancialComponent value) {
    return QStringLiteral("ImportFinancialComponent.") + enumText(kImportFinancialComponent, value);
}
std::optional<ImportFinancialComponent> parseImportFinancialComponent(QStringView text) {
    return enumFromText(kImportFinancialComponent, text);
}
QString storedName(ImportNightlyProvenance value) {
    return enumText(kImportNightlyProvenance, value);
}
QString textForm(ImportNightlyProvenance value) {
    return QStringLiteral("ImportNightlyProvenance.") + enumText(kImportNightlyProvenance, value);
}
std::optional<ImportNightlyProvenance> parseImportNightlyProvenance(QStringView text) {
    return enumFromText(kImportNightlyProvenance, text);
}
QString storedName(ImportListingMappingState value) {
    return enumText(kImportListingMappingState, value);
}
QString textForm(ImportListingMappingState value) {
    return QStringLiteral("ImportListingMappingState.") +
           enumText(kImportListingMappingState, value);
}
std::optional<ImportListingMappingState> parseImportListingMappingState(QStringView text) {
    return enumFromText(kImportListingMappingState, text);
}
QString storedName(ImportSeverity value) {
    return enumText(kImportSeverity, value);
}
QString textForm(ImportSeverity value) {
    return QStringLiteral("ImportSeverity.") + enumText(kImportSeverity, value);
}
std::optional<ImportSeverity> parseImportSeverity(QStringView text) {
    return enumFromText(kImportSeverity, text);
}
QString storedName(ImportNormalizationIssueCode value) {
    return enumText(kImportNormalizationIssueCode, value);
}
QString textForm(ImportNormalizationIssueCode value) {
    return QStringLiteral("ImportNormalizationIssueCode.") +
           enumText(kImportNormalizationIssueCode, value);
}
std::optional<ImportNormalizationIssueCode> parseImportNormalizationIssueCode(QStringView text) {
    return enumFromText(kImportNormalizationIssueCode, text);
}
QString storedName(ImportMappingResumeAction value) {
    return enumText(kImportMappingResumeAction, value);
}
QString textForm(ImportMappingResumeAction value) {
    return QStringLiteral("ImportMappingResumeAction.") +
           enumText(kImportMappingResumeAction, value);
}
std::optional<ImportMappingResumeAction> parseImportMappingResumeAction(QStringView text) {
    return enumFromText(kImportMappingResumeAction, text);
}
QString storedName(ImportProposedRecordKind value) {
    return enumText(kImportProposedRecordKind, value);
}
QString textForm(ImportProposedRecordKind value) {
    return QStringLiteral("ImportProposedRecordKind.") + enumText(kImportProposedRecordKind, value);
}
std::optional<ImportProposedRecordKind> parseImportProposedRecordKind(QStringView text) {
    return enumFromText(kImportProposedRecordKind, text);
}

}  // namespace corvel::domain
