#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class CommittedTargetKind {
    portfolio,
    propertyGroup,
    selectedProperties,
};

inline base::EnumTextTable enumTextTable(CommittedTargetKind) {
    static constexpr base::EnumTextEntry texts[]{
        {CommittedTargetKind::portfolio, "portfolio"},
        {CommittedTargetKind::propertyGroup, "property_group", "propertyGroup"},
        {CommittedTargetKind::selectedProperties, "selected_properties", "selectedProperties"},
    };
    return {"CommittedTargetKind", texts};
}
// How a traced record reached the scope of a metric.
enum class ContributionIdentity {
    original,
    direct,
    allocation,
    retainedShared,
};

inline base::EnumTextTable enumTextTable(ContributionIdentity) {
    static constexpr base::EnumTextEntry texts[]{
        {ContributionIdentity::original, "original"},
        {ContributionIdentity::direct, "direct"},
        {ContributionIdentity::allocation, "allocation"},
        {ContributionIdentity::retainedShared, "retained_shared", "retainedShared"},
    };
    return {"ContributionIdentity", texts};
}
// The path by which a contribution reaches a property, a group or the portfolio.
enum class ScopeContributionIdentity {
    portfolioOriginal,
    directProperty,
    allocationShare,
    retainedGroupShared,
    retainedPortfolioShared,
};

inline base::EnumTextTable enumTextTable(ScopeContributionIdentity) {
    static constexpr base::EnumTextEntry texts[]{
        {ScopeContributionIdentity::portfolioOriginal, "portfolio_original", "portfolioOriginal"},
        {ScopeContributionIdentity::directProperty, "direct_property", "directProperty"},
        {ScopeContributionIdentity::allocationShare, "allocation_share", "allocationShare"},
        {ScopeContributionIdentity::retainedGroupShared, "retained_group_shared",
         "retainedGroupShared"},
        {ScopeContributionIdentity::retainedPortfolioShared, "retained_portfolio_shared",
         "retainedPortfolioShared"},
    };
    return {"ScopeContributionIdentity", texts};
}
enum class ScopePlanningFailureCode {
    invalidContribution,
};

inline base::EnumTextTable enumTextTable(ScopePlanningFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {ScopePlanningFailureCode::invalidContribution, "invalid_contribution",
         "invalidContribution"},
    };
    return {"ScopePlanningFailureCode", texts};
}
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

inline base::EnumTextTable enumTextTable(TraceReason) {
    static constexpr base::EnumTextEntry texts[]{
        {TraceReason::includedOriginal, "included_original", "includedOriginal"},
        {TraceReason::includedDirect, "included_direct", "includedDirect"},
        {TraceReason::includedAllocation, "included_allocation", "includedAllocation"},
        {TraceReason::includedRetainedShared, "included_retained_shared", "includedRetainedShared"},
        {TraceReason::excludedOutsidePeriod, "excluded_outside_period", "excludedOutsidePeriod"},
        {TraceReason::excludedOutsideScope, "excluded_outside_scope", "excludedOutsideScope"},
        {TraceReason::excludedArchived, "excluded_archived", "excludedArchived"},
        {TraceReason::excludedUnconfirmed, "excluded_unconfirmed", "excludedUnconfirmed"},
        {TraceReason::excludedDuplicate, "excluded_duplicate", "excludedDuplicate"},
        {TraceReason::excludedMissingTreatment, "excluded_missing_treatment",
         "excludedMissingTreatment"},
        {TraceReason::excludedSharedCost, "excluded_shared_cost", "excludedSharedCost"},
        {TraceReason::excludedTreatment, "excluded_treatment", "excludedTreatment"},
        {TraceReason::excludedIncompleteRentalUse, "excluded_incomplete_rental_use",
         "excludedIncompleteRentalUse"},
    };
    return {"TraceReason", texts};
}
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
