#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<CoreMetricFailureCode> {
    static constexpr std::string_view typeName = "CoreMetricFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<CoreMetricFailureCode>, 8> values{{
        {CoreMetricFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {CoreMetricFailureCode::currencyMismatch, "currencyMismatch", "currency_mismatch"},
        {CoreMetricFailureCode::duplicateConflict, "duplicateConflict", "duplicate_conflict"},
        {CoreMetricFailureCode::invalidContribution, "invalidContribution", "invalid_contribution"},
        {CoreMetricFailureCode::invalidResult, "invalidResult", "invalid_result"},
        {CoreMetricFailureCode::malformedStableId, "malformedStableId", "malformed_stable_id"},
        {CoreMetricFailureCode::overflow, "overflow", "overflow"},
        {CoreMetricFailureCode::unsupportedMetric, "unsupportedMetric", "unsupported_metric"},
    }};
};
enum class CoreContributionState {
    accepted,
    unreviewed,
    duplicate,
    rolledBack,
};

template <>
struct EnumTexts<CoreContributionState> {
    static constexpr std::string_view typeName = "CoreContributionState";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<CoreContributionState>, 4> values{{
        {CoreContributionState::accepted, "accepted", "accepted"},
        {CoreContributionState::unreviewed, "unreviewed", "unreviewed"},
        {CoreContributionState::duplicate, "duplicate", "duplicate"},
        {CoreContributionState::rolledBack, "rolledBack", "rolled_back"},
    }};
};
// Which metrics a contribution feeds. It has no wire text: JSON shows the value name.
enum class CoreContributionUsage {
    normal,
    costsOnly,
    cashOnly,
};

template <>
struct EnumTexts<CoreContributionUsage> {
    static constexpr std::string_view typeName = "CoreContributionUsage";
    static constexpr bool hasWireText = false;
    static constexpr std::array<EnumValueText<CoreContributionUsage>, 3> values{{
        {CoreContributionUsage::normal, "normal", ""},
        {CoreContributionUsage::costsOnly, "costsOnly", ""},
        {CoreContributionUsage::cashOnly, "cashOnly", ""},
    }};
};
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

template <>
struct EnumTexts<CoreContributionDecisionReason> {
    static constexpr std::string_view typeName = "CoreContributionDecisionReason";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<CoreContributionDecisionReason>, 18> values{{
        {CoreContributionDecisionReason::includedOriginal, "includedOriginal", "included_original"},
        {CoreContributionDecisionReason::includedDirect, "includedDirect", "included_direct"},
        {CoreContributionDecisionReason::includedAllocation, "includedAllocation",
         "included_allocation"},
        {CoreContributionDecisionReason::includedRetainedShared, "includedRetainedShared",
         "included_retained_shared"},
        {CoreContributionDecisionReason::outsidePeriod, "outsidePeriod", "outside_period"},
        {CoreContributionDecisionReason::outsideScope, "outsideScope", "outside_scope"},
        {CoreContributionDecisionReason::archivedExcluded, "archivedExcluded", "archived_excluded"},
        {CoreContributionDecisionReason::unreviewed, "unreviewed", "unreviewed"},
        {CoreContributionDecisionReason::duplicate, "duplicate", "duplicate"},
        {CoreContributionDecisionReason::rolledBack, "rolledBack", "rolled_back"},
        {CoreContributionDecisionReason::unknownTreatment, "unknownTreatment", "unknown_treatment"},
        {CoreContributionDecisionReason::transferExcluded, "transferExcluded", "transfer_excluded"},
        {CoreContributionDecisionReason::liabilityExcluded, "liabilityExcluded",
         "liability_excluded"},
        {CoreContributionDecisionReason::personalExcluded, "personalExcluded", "personal_excluded"},
        {CoreContributionDecisionReason::noncashExcluded, "noncashExcluded", "noncash_excluded"},
        {CoreContributionDecisionReason::retainedSharedExcluded, "retainedSharedExcluded",
         "retained_shared_excluded"},
        {CoreContributionDecisionReason::notApplicableToMetric, "notApplicableToMetric",
         "not_applicable_to_metric"},
        {CoreContributionDecisionReason::incompleteRentalUse, "incompleteRentalUse",
         "incomplete_rental_use"},
    }};
};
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

template <>
struct EnumTexts<CoreMetricOperation> {
    static constexpr std::string_view typeName = "CoreMetricOperation";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<CoreMetricOperation>, 3> values{{
        {CoreMetricOperation::add, "add", "add"},
        {CoreMetricOperation::subtract, "subtract", "subtract"},
        {CoreMetricOperation::none, "none", "none"},
    }};
};
enum class RevenueComponent {
    accommodation,
    cleaningFee,
    otherQualifying,
};

template <>
struct EnumTexts<RevenueComponent> {
    static constexpr std::string_view typeName = "RevenueComponent";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RevenueComponent>, 3> values{{
        {RevenueComponent::accommodation, "accommodation", "accommodation"},
        {RevenueComponent::cleaningFee, "cleaningFee", "cleaning_fee"},
        {RevenueComponent::otherQualifying, "otherQualifying", "other_qualifying"},
    }};
};
}  // namespace corvel::engine
