#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class CoreMetricFailureCode {
    calculationVersionMismatch,
    currencyMismatch,
    duplicateConflict,
    invalidContribution,
    invalidResult,
    malformedStableId,
    overflow,
    unsupportedMetric,
};

inline base::EnumTextTable enumTextTable(CoreMetricFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {CoreMetricFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {CoreMetricFailureCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {CoreMetricFailureCode::duplicateConflict, "duplicate_conflict", "duplicateConflict"},
        {CoreMetricFailureCode::invalidContribution, "invalid_contribution", "invalidContribution"},
        {CoreMetricFailureCode::invalidResult, "invalid_result", "invalidResult"},
        {CoreMetricFailureCode::malformedStableId, "malformed_stable_id", "malformedStableId"},
        {CoreMetricFailureCode::overflow, "overflow"},
        {CoreMetricFailureCode::unsupportedMetric, "unsupported_metric", "unsupportedMetric"},
    };
    return {"CoreMetricFailureCode", texts};
}
enum class CoreContributionState {
    accepted,
    unreviewed,
    duplicate,
    rolledBack,
};

inline base::EnumTextTable enumTextTable(CoreContributionState) {
    static constexpr base::EnumTextEntry texts[]{
        {CoreContributionState::accepted, "accepted"},
        {CoreContributionState::unreviewed, "unreviewed"},
        {CoreContributionState::duplicate, "duplicate"},
        {CoreContributionState::rolledBack, "rolled_back", "rolledBack"},
    };
    return {"CoreContributionState", texts};
}
// Which metrics a contribution feeds. It has no wire text: JSON shows the value name.
enum class CoreContributionUsage {
    normal,
    costsOnly,
    cashOnly,
};

inline base::EnumTextTable enumTextTable(CoreContributionUsage) {
    static constexpr base::EnumTextEntry texts[]{
        {CoreContributionUsage::normal, "normal"},
        {CoreContributionUsage::costsOnly, "costsOnly"},
        {CoreContributionUsage::cashOnly, "cashOnly"},
    };
    return {"CoreContributionUsage", texts};
}
enum class CoreContributionDecisionReason {
    includedOriginal,
    includedDirect,
    includedAllocation,
    includedRetainedShared,
    outsidePeriod,
    outsideScope,
    archivedExcluded,
    unreviewed,
    duplicate,
    rolledBack,
    unknownTreatment,
    transferExcluded,
    liabilityExcluded,
    personalExcluded,
    noncashExcluded,
    retainedSharedExcluded,
    notApplicableToMetric,
    incompleteRentalUse,
};

inline base::EnumTextTable enumTextTable(CoreContributionDecisionReason) {
    static constexpr base::EnumTextEntry texts[]{
        {CoreContributionDecisionReason::includedOriginal, "included_original", "includedOriginal"},
        {CoreContributionDecisionReason::includedDirect, "included_direct", "includedDirect"},
        {CoreContributionDecisionReason::includedAllocation, "included_allocation",
         "includedAllocation"},
        {CoreContributionDecisionReason::includedRetainedShared, "included_retained_shared",
         "includedRetainedShared"},
        {CoreContributionDecisionReason::outsidePeriod, "outside_period", "outsidePeriod"},
        {CoreContributionDecisionReason::outsideScope, "outside_scope", "outsideScope"},
        {CoreContributionDecisionReason::archivedExcluded, "archived_excluded", "archivedExcluded"},
        {CoreContributionDecisionReason::unreviewed, "unreviewed"},
        {CoreContributionDecisionReason::duplicate, "duplicate"},
        {CoreContributionDecisionReason::rolledBack, "rolled_back", "rolledBack"},
        {CoreContributionDecisionReason::unknownTreatment, "unknown_treatment", "unknownTreatment"},
        {CoreContributionDecisionReason::transferExcluded, "transfer_excluded", "transferExcluded"},
        {CoreContributionDecisionReason::liabilityExcluded, "liability_excluded",
         "liabilityExcluded"},
        {CoreContributionDecisionReason::personalExcluded, "personal_excluded", "personalExcluded"},
        {CoreContributionDecisionReason::noncashExcluded, "noncash_excluded", "noncashExcluded"},
        {CoreContributionDecisionReason::retainedSharedExcluded, "retained_shared_excluded",
         "retainedSharedExcluded"},
        {CoreContributionDecisionReason::notApplicableToMetric, "not_applicable_to_metric",
         "notApplicableToMetric"},
        {CoreContributionDecisionReason::incompleteRentalUse, "incomplete_rental_use",
         "incompleteRentalUse"},
    };
    return {"CoreContributionDecisionReason", texts};
}
// Whether a decision with this reason counts the contribution.
constexpr bool isIncluded(CoreContributionDecisionReason reason) {
    switch (reason) {
        case CoreContributionDecisionReason::includedOriginal:
        case CoreContributionDecisionReason::includedDirect:
        case CoreContributionDecisionReason::includedAllocation:
        case CoreContributionDecisionReason::includedRetainedShared:
            return true;
        default:
            return false;
    }
}

enum class CoreMetricOperation {
    add,
    subtract,
    none,
};

inline base::EnumTextTable enumTextTable(CoreMetricOperation) {
    static constexpr base::EnumTextEntry texts[]{
        {CoreMetricOperation::add, "add"},
        {CoreMetricOperation::subtract, "subtract"},
        {CoreMetricOperation::none, "none"},
    };
    return {"CoreMetricOperation", texts};
}
enum class RevenueComponent {
    accommodation,
    cleaningFee,
    otherQualifying,
};

inline base::EnumTextTable enumTextTable(RevenueComponent) {
    static constexpr base::EnumTextEntry texts[]{
        {RevenueComponent::accommodation, "accommodation"},
        {RevenueComponent::cleaningFee, "cleaning_fee", "cleaningFee"},
        {RevenueComponent::otherQualifying, "other_qualifying", "otherQualifying"},
    };
    return {"RevenueComponent", texts};
}
}  // namespace corvel::engine
