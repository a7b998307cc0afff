#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::workflows {

// The stable codes of the income workflows' answers. Screens and form controllers compare them
// by value and choose their own sentences; a code a controller does not list falls to its
// general sentence. Each code's text form is its name in snake case.
enum class IncomeWorkflowCode {
    // Outcomes carried by a success.
    stayCreated,
    manualEntryGroupCreated,
    manualEntryGroupUpdated,
    manualIncomeUpdated,
    manualIncomeArchived,
    manualIncomeRestored,
    stayImpactPreviewRequired,
    adjustmentCreated,
    nightlyValuesDerived,
    nightlyValuesUserConfirmed,
    nightlyValuesIncomplete,
    // Also a refusal: a duplicate commit whose amount is not above zero or whose reference is
    // too long.
    duplicateDraftCreated,

    // Input and state refusals.
    invalidMoney,
    currencyMismatch,
    negativeAmountRequiresAdjustmentWorkflow,
    invalidCheckinCheckout,
    invalidEffectiveDate,
    invalidPropertyLocalDate,
    nightlyValuesMissing,
    nightlyValuesDoNotReconcile,
    duplicateSourceReference,
    duplicateRequestId,
    exactDuplicateCandidate,
    overlappingStayConfirmationRequired,
    propertyReferenceInvalid,
    propertyArchivedHistoricalOnly,
    scopeReferenceInvalid,
    staleRecordVersion,
    recordImpactPreviewStale,
    linkedRecordsPreventHardDelete,
    adjustmentOriginalRequired,
    adjustmentReasonRequired,

    // Storage outcomes.
    repositoryBusy,
    insufficientStorage,
    unexpectedLocalFailure,
};

base::EnumTextTable enumTextTable(IncomeWorkflowCode);

}  // namespace corvel::workflows
