#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contributions/scope_planning_failure.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The target of an allocation as it was committed: which listings shared the
// cost then, whatever the group holds today.
class CommittedAllocationTargetSnapshot {
public:
    // Operation "committed_allocation_target_snapshot_create": refuses a snapshot
    // id that is not stable, property ids that are not stable or empty, a
    // revision below 1, and a source target id that is missing or malformed for
    // a group or present for another kind.
    static ScopePlanResult<CommittedAllocationTargetSnapshot> create(
        int authorityRevision, const QList<QString>& resolvedPropertyIds, const QString& snapshotId,
        CommittedTargetKind sourceKind,
        const std::optional<QString>& sourceTargetId = std::nullopt);

    const QString& snapshotId() const { return snapshotId_; }
    CommittedTargetKind sourceKind() const { return sourceKind_; }
    const std::optional<QString>& sourceTargetId() const { return sourceTargetId_; }
    const QList<QString>& resolvedPropertyIds() const { return resolvedPropertyIds_; }
    int authorityRevision() const { return authorityRevision_; }

    // {"snapshot_id", "source_kind", "source_target_id", "resolved_property_ids",
    //  "authority_revision", "membership_basis": "historical_committed_snapshot"}
    base::JsonObject toJson() const;

    friend bool operator==(const CommittedAllocationTargetSnapshot&,
                           const CommittedAllocationTargetSnapshot&) = default;

private:
    CommittedAllocationTargetSnapshot(QString snapshotId, CommittedTargetKind sourceKind,
                                      std::optional<QString> sourceTargetId,
                                      QList<QString> resolvedPropertyIds, int authorityRevision)
        : snapshotId_(std::move(snapshotId)),
          sourceKind_(sourceKind),
          sourceTargetId_(std::move(sourceTargetId)),
          resolvedPropertyIds_(std::move(resolvedPropertyIds)),
          authorityRevision_(authorityRevision) {}

    QString snapshotId_;
    CommittedTargetKind sourceKind_;
    std::optional<QString> sourceTargetId_;
    QList<QString> resolvedPropertyIds_;
    int authorityRevision_;
};

}  // namespace corvel::engine
