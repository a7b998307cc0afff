#include "corvel_engine/contributions/committed_allocation_target_snapshot.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

ScopePlanResult<CommittedAllocationTargetSnapshot> CommittedAllocationTargetSnapshot::create(
    int authorityRevision, const QList<QString>& resolvedPropertyIds, const QString& snapshotId,
    CommittedTargetKind sourceKind, const std::optional<QString>& sourceTargetId) {
    const std::optional<QList<QString>> properties = canonicalStableIds(resolvedPropertyIds);
    const bool targetFits = sourceKind == CommittedTargetKind::propertyGroup
                                ? sourceTargetId && isStableFinanceId(*sourceTargetId)
                                : !sourceTargetId;
    if (!isStableFinanceId(snapshotId) || !properties || properties->isEmpty() ||
        authorityRevision < 1 || !targetFits) {
        return scopePlanRejected("committed_allocation_target_snapshot_create");
    }
    return CommittedAllocationTargetSnapshot(snapshotId, sourceKind, sourceTargetId,
                                             std::move(*properties), authorityRevision);
}

base::JsonObject CommittedAllocationTargetSnapshot::toJson() const {
    return base::JsonObject{{"snapshot_id", snapshotId_},
                            {"source_kind", base::enumText(sourceKind_)},
                            {"source_target_id", sourceTargetId_ ? base::JsonValue(*sourceTargetId_)
                                                                 : base::JsonValue()},
                            {"resolved_property_ids", jsonTextList(resolvedPropertyIds_)},
                            {"authority_revision", authorityRevision_},
                            {"membership_basis", "historical_committed_snapshot"}};
}

}  // namespace corvel::engine
