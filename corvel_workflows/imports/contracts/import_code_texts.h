#pragma once

#include <QLatin1StringView>

// The "IMPORT_" texts that are not `ImportResultCode` values. A failure reported with one of these
// uses the text exactly; failures passed on from other services keep those services' own codes.
namespace corvel::workflows::import_code_texts {

// The wizard and the commit freshness checks.
inline constexpr QLatin1StringView commitHandoffFailed{"IMPORT_COMMIT_HANDOFF_FAILED"};
inline constexpr QLatin1StringView guidedMappingUnavailable{"IMPORT_GUIDED_MAPPING_UNAVAILABLE"};
inline constexpr QLatin1StringView mappingFreshnessUnavailable{
    "IMPORT_MAPPING_FRESHNESS_UNAVAILABLE"};
inline constexpr QLatin1StringView previewFreshnessUnavailable{
    "IMPORT_PREVIEW_FRESHNESS_UNAVAILABLE"};

// Batch commit and record writes.
inline constexpr QLatin1StringView previewStale{"IMPORT_PREVIEW_STALE"};
inline constexpr QLatin1StringView commitHandoffInvalid{"IMPORT_COMMIT_HANDOFF_INVALID"};
inline constexpr QLatin1StringView commitInterruptedNoMutation{
    "IMPORT_COMMIT_INTERRUPTED_NO_MUTATION"};
inline constexpr QLatin1StringView lowStorage{"IMPORT_LOW_STORAGE"};
inline constexpr QLatin1StringView financialComponentUnsupported{
    "IMPORT_FINANCIAL_COMPONENT_UNSUPPORTED"};
inline constexpr QLatin1StringView moneyOverflow{"IMPORT_MONEY_OVERFLOW"};
inline constexpr QLatin1StringView supportedRecordRequired{"IMPORT_SUPPORTED_RECORD_REQUIRED"};
inline constexpr QLatin1StringView transactionDateRequired{"IMPORT_TRANSACTION_DATE_REQUIRED"};
inline constexpr QLatin1StringView unmappedListing{"IMPORT_UNMAPPED_LISTING"};
inline constexpr QLatin1StringView platformFeeCategoryUnavailable{
    "IMPORT_PLATFORM_FEE_CATEGORY_UNAVAILABLE"};
inline constexpr QLatin1StringView cancellationMismatch{"IMPORT_CANCELLATION_MISMATCH"};
inline constexpr QLatin1StringView cancellationReviewRequired{
    "IMPORT_CANCELLATION_REVIEW_REQUIRED"};
inline constexpr QLatin1StringView estimateUpdateMismatch{"IMPORT_ESTIMATE_UPDATE_MISMATCH"};

// Duplicate diagnostics.
inline constexpr QLatin1StringView duplicateSourceMetadataInvalid{
    "IMPORT_DUPLICATE_SOURCE_METADATA_INVALID"};
inline constexpr QLatin1StringView duplicateSourceProfileMismatch{
    "IMPORT_DUPLICATE_SOURCE_PROFILE_MISMATCH"};
inline constexpr QLatin1StringView duplicateMappingSnapshotMismatch{
    "IMPORT_DUPLICATE_MAPPING_SNAPSHOT_MISMATCH"};
inline constexpr QLatin1StringView duplicateInvalidFingerprint{
    "IMPORT_DUPLICATE_INVALID_FINGERPRINT"};
inline constexpr QLatin1StringView duplicateFingerprintCollision{
    "IMPORT_DUPLICATE_FINGERPRINT_COLLISION"};
inline constexpr QLatin1StringView duplicateAmbiguousOverlap{"IMPORT_DUPLICATE_AMBIGUOUS_OVERLAP"};
inline constexpr QLatin1StringView duplicateDecisionMissing{"IMPORT_DUPLICATE_DECISION_MISSING"};
inline constexpr QLatin1StringView duplicateDecisionInvalid{"IMPORT_DUPLICATE_DECISION_INVALID"};

// History, diagnostics and rollback.
inline constexpr QLatin1StringView batchNotFound{"IMPORT_BATCH_NOT_FOUND"};
inline constexpr QLatin1StringView linkedRecordMissing{"IMPORT_LINKED_RECORD_MISSING"};
inline constexpr QLatin1StringView unifiedDetailLinkMissing{"IMPORT_UNIFIED_DETAIL_LINK_MISSING"};
inline constexpr QLatin1StringView diagnosticSaveFailed{"IMPORT_DIAGNOSTIC_SAVE_FAILED"};
inline constexpr QLatin1StringView rollbackNotEligible{"IMPORT_ROLLBACK_NOT_ELIGIBLE"};
inline constexpr QLatin1StringView rollbackPreviewUnavailable{
    "IMPORT_ROLLBACK_PREVIEW_UNAVAILABLE"};
inline constexpr QLatin1StringView rollbackPreviewStale{"IMPORT_ROLLBACK_PREVIEW_STALE"};
inline constexpr QLatin1StringView rollbackEditApprovalRequired{
    "IMPORT_ROLLBACK_EDIT_APPROVAL_REQUIRED"};
inline constexpr QLatin1StringView rollbackProtectedRecordConflict{
    "IMPORT_ROLLBACK_PROTECTED_RECORD_CONFLICT"};
inline constexpr QLatin1StringView rollbackAuthorityConflict{"IMPORT_ROLLBACK_AUTHORITY_CONFLICT"};
inline constexpr QLatin1StringView rollbackInterruptedNoMutation{
    "IMPORT_ROLLBACK_INTERRUPTED_NO_MUTATION"};
inline constexpr QLatin1StringView rollbackLowStorage{"IMPORT_ROLLBACK_LOW_STORAGE"};

// The import workspace's failures.
inline constexpr QLatin1StringView sessionExpired{"IMPORT_SESSION_EXPIRED"};
inline constexpr QLatin1StringView workspaceChanged{"IMPORT_WORKSPACE_CHANGED"};
inline constexpr QLatin1StringView reviewRequired{"IMPORT_REVIEW_REQUIRED"};
inline constexpr QLatin1StringView undoReopen{"IMPORT_UNDO_REOPEN"};
inline constexpr QLatin1StringView ownerUnavailable{"IMPORT_OWNER_UNAVAILABLE"};
inline constexpr QLatin1StringView readNotAuthorized{"IMPORT_READ_NOT_AUTHORIZED"};
inline constexpr QLatin1StringView readUnavailable{"IMPORT_READ_UNAVAILABLE"};
inline constexpr QLatin1StringView writeNotAuthorized{"IMPORT_WRITE_NOT_AUTHORIZED"};
inline constexpr QLatin1StringView alreadySaved{"IMPORT_ALREADY_SAVED"};
inline constexpr QLatin1StringView mutationInProgress{"IMPORT_MUTATION_IN_PROGRESS"};
inline constexpr QLatin1StringView saveRetryRequired{"IMPORT_SAVE_RETRY_REQUIRED"};
inline constexpr QLatin1StringView saveUncertain{"IMPORT_SAVE_UNCERTAIN"};
inline constexpr QLatin1StringView pendingOwnerUnavailable{"IMPORT_PENDING_OWNER_UNAVAILABLE"};
inline constexpr QLatin1StringView estimatesRetryRequired{"IMPORT_ESTIMATES_RETRY_REQUIRED"};
inline constexpr QLatin1StringView receiptUnavailable{"IMPORT_RECEIPT_UNAVAILABLE"};
inline constexpr QLatin1StringView undoRetryRequired{"IMPORT_UNDO_RETRY_REQUIRED"};
inline constexpr QLatin1StringView undoApprovalsFrozen{"IMPORT_UNDO_APPROVALS_FROZEN"};
inline constexpr QLatin1StringView undoUncertain{"IMPORT_UNDO_UNCERTAIN"};
inline constexpr QLatin1StringView undoReceiptUnavailable{"IMPORT_UNDO_RECEIPT_UNAVAILABLE"};

}  // namespace corvel::workflows::import_code_texts
