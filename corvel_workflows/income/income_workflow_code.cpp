#include "corvel_workflows/income/income_workflow_code.h"

namespace corvel::workflows {

namespace {

using IncomeCode = IncomeWorkflowCode;

constexpr base::EnumTextEntry incomeWorkflowCodeTexts[]{
    {IncomeCode::stayCreated, "stay_created", "stayCreated"},
    {IncomeCode::manualEntryGroupCreated, "manual_entry_group_created", "manualEntryGroupCreated"},
    {IncomeCode::manualEntryGroupUpdated, "manual_entry_group_updated", "manualEntryGroupUpdated"},
    {IncomeCode::manualIncomeUpdated, "manual_income_updated", "manualIncomeUpdated"},
    {IncomeCode::manualIncomeArchived, "manual_income_archived", "manualIncomeArchived"},
    {IncomeCode::manualIncomeRestored, "manual_income_restored", "manualIncomeRestored"},
    {IncomeCode::stayImpactPreviewRequired, "stay_impact_preview_required",
     "stayImpactPreviewRequired"},
    {IncomeCode::adjustmentCreated, "adjustment_created", "adjustmentCreated"},
    {IncomeCode::nightlyValuesDerived, "nightly_values_derived", "nightlyValuesDerived"},
    {IncomeCode::nightlyValuesUserConfirmed, "nightly_values_user_confirmed",
     "nightlyValuesUserConfirmed"},
    {IncomeCode::nightlyValuesIncomplete, "nightly_values_incomplete", "nightlyValuesIncomplete"},
    {IncomeCode::duplicateDraftCreated, "duplicate_draft_created", "duplicateDraftCreated"},
    {IncomeCode::invalidMoney, "invalid_money", "invalidMoney"},
    {IncomeCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
    {IncomeCode::negativeAmountRequiresAdjustmentWorkflow,
     "negative_amount_requires_adjustment_workflow", "negativeAmountRequiresAdjustmentWorkflow"},
    {IncomeCode::invalidCheckinCheckout, "invalid_checkin_checkout", "invalidCheckinCheckout"},
    {IncomeCode::invalidEffectiveDate, "invalid_effective_date", "invalidEffectiveDate"},
    {IncomeCode::invalidPropertyLocalDate, "invalid_property_local_date",
     "invalidPropertyLocalDate"},
    {IncomeCode::nightlyValuesMissing, "nightly_values_missing", "nightlyValuesMissing"},
    {IncomeCode::nightlyValuesDoNotReconcile, "nightly_values_do_not_reconcile",
     "nightlyValuesDoNotReconcile"},
    {IncomeCode::duplicateSourceReference, "duplicate_source_reference",
     "duplicateSourceReference"},
    {IncomeCode::duplicateRequestId, "duplicate_request_id", "duplicateRequestId"},
    {IncomeCode::exactDuplicateCandidate, "exact_duplicate_candidate", "exactDuplicateCandidate"},
    {IncomeCode::overlappingStayConfirmationRequired, "overlapping_stay_confirmation_required",
     "overlappingStayConfirmationRequired"},
    {IncomeCode::propertyReferenceInvalid, "property_reference_invalid",
     "propertyReferenceInvalid"},
    {IncomeCode::propertyArchivedHistoricalOnly, "property_archived_historical_only",
     "propertyArchivedHistoricalOnly"},
    {IncomeCode::scopeReferenceInvalid, "scope_reference_invalid", "scopeReferenceInvalid"},
    {IncomeCode::staleRecordVersion, "stale_record_version", "staleRecordVersion"},
    {IncomeCode::recordImpactPreviewStale, "record_impact_preview_stale",
     "recordImpactPreviewStale"},
    {IncomeCode::linkedRecordsPreventHardDelete, "linked_records_prevent_hard_delete",
     "linkedRecordsPreventHardDelete"},
    {IncomeCode::adjustmentOriginalRequired, "adjustment_original_required",
     "adjustmentOriginalRequired"},
    {IncomeCode::adjustmentReasonRequired, "adjustment_reason_required",
     "adjustmentReasonRequired"},
    {IncomeCode::repositoryBusy, "repository_busy", "repositoryBusy"},
    {IncomeCode::insufficientStorage, "insufficient_storage", "insufficientStorage"},
    {IncomeCode::unexpectedLocalFailure, "unexpected_local_failure", "unexpectedLocalFailure"},
};

}  // namespace

base::EnumTextTable enumTextTable(IncomeWorkflowCode) {
    return {"IncomeWorkflowCode", incomeWorkflowCodeTexts};
}

}  // namespace corvel::workflows
