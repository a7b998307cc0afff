#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class CommittedTargetKind {
    portfolio,
    propertyGroup,
    selectedProperties,
};

template <>
struct EnumTexts<CommittedTargetKind> {
    static constexpr std::string_view typeName = "CommittedTargetKind";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<CommittedTargetKind>, 3> values{{
        {CommittedTargetKind::portfolio, "portfolio", "portfolio"},
        {CommittedTargetKind::propertyGroup, "propertyGroup", "property_group"},
        {CommittedTargetKind::selectedProperties, "selectedProperties", "selected_properties"},
    }};
};
// How a traced record reached the scope of a metric.
enum class ContributionIdentity {
    original,
    direct,
    allocation,
    retainedShared,
};

template <>
struct EnumTexts<ContributionIdentity> {
    static constexpr std::string_view typeName = "ContributionIdentity";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ContributionIdentity>, 4> values{{
        {ContributionIdentity::original, "original", "original"},
        {ContributionIdentity::direct, "direct", "direct"},
        {ContributionIdentity::allocation, "allocation", "allocation"},
        {ContributionIdentity::retainedShared, "retainedShared", "retained_shared"},
    }};
};
// The path by which a contribution reaches a property, a group or the portfolio.
enum class ScopeContributionIdentity {
    portfolioOriginal,
    directProperty,
    allocationShare,
    retainedGroupShared,
    retainedPortfolioShared,
};

template <>
struct EnumTexts<ScopeContributionIdentity> {
    static constexpr std::string_view typeName = "ScopeContributionIdentity";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ScopeContributionIdentity>, 5> values{{
        {ScopeContributionIdentity::portfolioOriginal, "portfolioOriginal", "portfolio_original"},
        {ScopeContributionIdentity::directProperty, "directProperty", "direct_property"},
        {ScopeContributionIdentity::allocationShare, "allocationShare", "allocation_share"},
        {ScopeContributionIdentity::retainedGroupShared, "retainedGroupShared",
         "retained_group_shared"},
        {ScopeContributionIdentity::retainedPortfolioShared, "retainedPortfolioShared",
         "retained_portfolio_shared"},
    }};
};
enum class ScopePlanningFailureCode {
    invalidContribution,
};

template <>
struct EnumTexts<ScopePlanningFailureCode> {
    static constexpr std::string_view typeName = "ScopePlanningFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ScopePlanningFailureCode>, 1> values{{
        {ScopePlanningFailureCode::invalidContribution, "invalidContribution",
         "invalid_contribution"},
    }};
};
// Why a traced record was counted or left out.
enum class TraceReason {
    includedOriginal,
    includedDirect,
    includedAllocation,
    includedRetainedShared,
    excludedOutsidePeriod,
    excludedOutsideScope,
    excludedArchived,
    excludedUnconfirmed,
    excludedDuplicate,
    excludedMissingTreatment,
    excludedSharedCost,
    excludedTreatment,
    excludedIncompleteRentalUse,
};

template <>
struct EnumTexts<TraceReason> {
    static constexpr std::string_view typeName = "TraceReason";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<TraceReason>, 13> values{{
        {TraceReason::includedOriginal, "includedOriginal", "included_original"},
        {TraceReason::includedDirect, "includedDirect", "included_direct"},
        {TraceReason::includedAllocation, "includedAllocation", "included_allocation"},
        {TraceReason::includedRetainedShared, "includedRetainedShared", "included_retained_shared"},
        {TraceReason::excludedOutsidePeriod, "excludedOutsidePeriod", "excluded_outside_period"},
        {TraceReason::excludedOutsideScope, "excludedOutsideScope", "excluded_outside_scope"},
        {TraceReason::excludedArchived, "excludedArchived", "excluded_archived"},
        {TraceReason::excludedUnconfirmed, "excludedUnconfirmed", "excluded_unconfirmed"},
        {TraceReason::excludedDuplicate, "excludedDuplicate", "excluded_duplicate"},
        {TraceReason::excludedMissingTreatment, "excludedMissingTreatment",
         "excluded_missing_treatment"},
        {TraceReason::excludedSharedCost, "excludedSharedCost", "excluded_shared_cost"},
        {TraceReason::excludedTreatment, "excludedTreatment", "excluded_treatment"},
        {TraceReason::excludedIncompleteRentalUse, "excludedIncompleteRentalUse",
         "excluded_incomplete_rental_use"},
    }};
};
// Whether a trace with this reason was counted.
constexpr bool isIncluded(TraceReason reason) {
    switch (reason) {
        case TraceReason::includedOriginal:
        case TraceReason::includedDirect:
        case TraceReason::includedAllocation:
        case TraceReason::includedRetainedShared:
            return true;
        default:
            return false;
    }
}

}  // namespace corvel::engine
