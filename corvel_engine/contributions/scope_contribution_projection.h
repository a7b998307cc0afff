#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contributions/committed_allocation_target_snapshot.h"
#include "corvel_engine/contributions/scope_planning_failure.h"

#include <QString>

#include <optional>

namespace corvel::engine {

// The named parts of a projection beside its identity.
struct ScopeContributionProjectionOptions {
    std::optional<QString> allocationLineId = std::nullopt;
    std::optional<CommittedAllocationTargetSnapshot> committedTargetSnapshot = std::nullopt;
    std::optional<QString> groupId = std::nullopt;
    std::optional<QString> propertyId = std::nullopt;
};

// Through which path one money record reaches a property, a group or the
// portfolio: the record as entered, a property's own record, one property's
// allocated share, or a shared cost kept at group or portfolio level.
class ScopeContributionProjection {
public:
    // Operation "scope_contribution_projection_create": the three ids and any
    // optional id must be stable, and the parts present must be exactly those
    // the identity requires (an allocation share's property among the
    // snapshot's properties).
    static ScopePlanResult<ScopeContributionProjection> create(
        const QString& contributionId, ScopeContributionIdentity identity,
        const QString& originalRecordId, const QString& portfolioId,
        const ScopeContributionProjectionOptions& options = {});

    const QString& contributionId() const { return contributionId_; }
    const QString& originalRecordId() const { return originalRecordId_; }
    const QString& portfolioId() const { return portfolioId_; }
    ScopeContributionIdentity identity() const { return identity_; }
    const std::optional<QString>& propertyId() const { return propertyId_; }
    const std::optional<QString>& groupId() const { return groupId_; }
    const std::optional<QString>& allocationLineId() const { return allocationLineId_; }
    const std::optional<CommittedAllocationTargetSnapshot>& committedTargetSnapshot() const {
        return committedTargetSnapshot_;
    }

    // "allocation:" + line id for an allocation share, else "record:" + original
    // record id: two counted contributions with one key are one amount seen twice.
    QString aggregationIdentityKey() const;

    // {"contribution_id", "original_record_id", "portfolio_id", "identity",
    //  "property_id", "group_id", "allocation_line_id", "committed_target_snapshot"}
    base::JsonObject toJson() const;

    friend bool operator==(const ScopeContributionProjection&,
                           const ScopeContributionProjection&) = default;

private:
    ScopeContributionProjection(QString contributionId, QString originalRecordId,
                                QString portfolioId, ScopeContributionIdentity identity,
                                const ScopeContributionProjectionOptions& options)
        : contributionId_(std::move(contributionId)),
          originalRecordId_(std::move(originalRecordId)),
          portfolioId_(std::move(portfolioId)),
          identity_(identity),
          propertyId_(options.propertyId),
          groupId_(options.groupId),
          allocationLineId_(options.allocationLineId),
          committedTargetSnapshot_(options.committedTargetSnapshot) {}

    QString contributionId_;
    QString originalRecordId_;
    QString portfolioId_;
    ScopeContributionIdentity identity_;
    std::optional<QString> propertyId_;
    std::optional<QString> groupId_;
    std::optional<QString> allocationLineId_;
    std::optional<CommittedAllocationTargetSnapshot> committedTargetSnapshot_;
};

}  // namespace corvel::engine
