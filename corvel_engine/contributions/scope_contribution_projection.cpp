#include "corvel_engine/contributions/scope_contribution_projection.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

ScopePlanResult<ScopeContributionProjection> ScopeContributionProjection::create(
    const QString& contributionId, ScopeContributionIdentity identity,
    const QString& originalRecordId, const QString& portfolioId,
    const ScopeContributionProjectionOptions& options) {
    if (!isStableFinanceId(contributionId) || !isStableFinanceId(originalRecordId) ||
        !isStableFinanceId(portfolioId) || !stableWhenPresent(options.propertyId) ||
        !stableWhenPresent(options.groupId) || !stableWhenPresent(options.allocationLineId)) {
        return scopePlanRejected("scope_contribution_projection_create");
    }
    const bool property = options.propertyId.has_value();
    const bool group = options.groupId.has_value();
    const bool line = options.allocationLineId.has_value();
    const bool snapshot = options.committedTargetSnapshot.has_value();
    bool shapeFits = false;
    switch (identity) {
        case ScopeContributionIdentity::portfolioOriginal:
        case ScopeContributionIdentity::retainedPortfolioShared:
            shapeFits = !property && !group && !line && !snapshot;
            break;
        case ScopeContributionIdentity::directProperty:
            shapeFits = property && !group && !line && !snapshot;
            break;
        case ScopeContributionIdentity::allocationShare:
            shapeFits = property && !group && line && snapshot &&
                        options.committedTargetSnapshot->resolvedPropertyIds().contains(
                            *options.propertyId);
            break;
        case ScopeContributionIdentity::retainedGroupShared:
            shapeFits = !property && group && !line && !snapshot;
            break;
    }
    if (!shapeFits) {
        return scopePlanRejected("scope_contribution_projection_create");
    }
    return ScopeContributionProjection(contributionId, originalRecordId, portfolioId, identity,
                                       options);
}

QString ScopeContributionProjection::aggregationIdentityKey() const {
    if (identity_ == ScopeContributionIdentity::allocationShare) {
        return QStringLiteral("allocation:") + *allocationLineId_;
    }
    return QStringLiteral("record:") + originalRecordId_;
}

base::JsonObject ScopeContributionProjection::toJson() const {
    return base::JsonObject{
        {"contribution_id", contributionId_},
        {"original_record_id", originalRecordId_},
        {"portfolio_id", portfolioId_},
        {"identity", base::enumText(identity_)},
        {"property_id", optionalJsonText(propertyId_)},
        {"group_id", optionalJsonText(groupId_)},
        {"allocation_line_id", optionalJsonText(allocationLineId_)},
        {"committed_target_snapshot", committedTargetSnapshot_
                                          ? base::JsonValue(committedTargetSnapshot_->toJson())
                                          : base::JsonValue()}};
}

}  // namespace corvel::engine
