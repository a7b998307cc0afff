#include "corvel_workflows/income/income_workflow_code.h"

namespace corvel::workflows {

namespace {

using Code = IncomeWorkflowCode;

constexpr base::EnumTextEntry incomeWorkflowCodeTexts[]{
    {Code::stayCreated, "stay_created", "stayCreated"},
    {Code::manualEntryGroupCreated, "manual_entry_group_created", "manualEntryGroupCreated"},
    {Code::manualEntryGroupUpdated, "manual_entry_group_updated", "manualEntryGroupUpdated"},
    {Code::manualIncomeUpdated, "manual_income_updated", "manualIncomeUpdated"},
    {Code::manualIncomeArchived, "manual_income_archived", "manualIncomeArchived"},
    {Code::manualIncomeRestored, "manual_income_restored", "manualIncomeRestored"},
    {Code::stayImpactPreviewRequired, "stay_impact_preview_required", "stayImpactPreviewRequired"},
    {Code::adjustmentCreated, "adjustment_created", "adjustmentCreated"},
    {Code::nightlyValuesDerived, "nightly_values_derived", "nightlyValuesDerived"},
    {Code::nightlyValuesUserConfirmed, "nightly_values_user_confirmed",
     "nightlyValuesUserConfirmed"},
    {Code::nightlyValuesIncomplete, "nightly_values_incomplete", "nightlyValuesIncomplete"},
    {Code::duplicateDraftCreated, "duplicate_draft_created", "duplicateDraftCreated"},
    {Code::invalidMoney, "invalid_money", "invalidMoney"},
    {Code::currencyMismatch, "currency_mismatch", "currencyMismatch"},
    {Code::negativeAmountRequiresAdjustmentWorkflow, "negative_amount_requires_adjustment_workflow",
     "negativeAmountRequiresAdjustmentWorkflow"},
    {Code::invalidCheckinCheckout, "invalid_checkin_checkout", "invalidCheckinCheckout"},
    {Code::invalidEffectiveDate, "invalid_effective_date", "invalidEffectiveDate"},
    {Code::invalidPropertyLocalDate, "invalid_property_local_date", "invalidPropertyLocalDate"},
    {Code::nightlyValuesMissing, "nightly_values_missing", "nightlyValuesMissing"},
    {Code::nightlyValuesDoNotReconcile, "nightly_values_do_not_reconcile",
     "nightlyValuesDoNotReconcile"},
    {Code::duplicateSourceReference, "duplicate_source_reference", "duplicateSourceReference"},
    {Code::duplicateRequestId, "duplicate_request_id", "duplicateRequestId"},
    {Code::exactDuplicateCandidate, "exact_duplicate_candidate", "exactDuplicateCandidate"},
    {Code::overlappingStayConfirmationRequired, "overlapping_stay_confirmation_required",
     "overlappingStayConfirmationRequired"},
    {Code::propertyReferenceInvalid, "property_reference_invalid", "propertyReferenceInvalid"},
    {Code::propertyArchivedHistoricalOnly, "property_archived_historical_only",
     "propertyArchivedHistoricalOnly"},
    {Code::scopeReferenceInvalid, "scope_reference_invalid", "scopeReferenceInvalid"},
    {Code::staleRecordVersion, "stale_record_version", "staleRecordVersion"},
    {Code::recordImpactPreviewStale, "record_impact_preview_stale", "recordImpactPreviewStale"},
    {Code::linkedRecordsPreventHardDelete, "linked_records_prevent_hard_delete",
     "linkedRecordsPreventHardDelete"},
    {Code::adjustmentOriginalRequired, "adjustment_original_required",
     "adjustmentOriginalRequired"},
    {Code::adjustmentReasonRequired, "adjustment_reason_required", "adjustmentReasonRequired"},
    {Code::repositoryBusy, "repository_busy", "repositoryBusy"},
    {Code::insufficientStorage, "insufficient_storage", "insufficientStorage"},
    {Code::unexpectedLocalFailure, "unexpected_local_failure", "unexpectedLocalFailure"},
};

}  // namespace

base::EnumTextTable enumTextTable(IncomeWorkflowCode) {
    return {"IncomeWorkflowCode", incomeWorkflowCodeTexts};
}

}  // namespace corvel::workflows
