#include "corvel_engine/stage_a/stage_a_target_snapshot.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

constexpr const char* kTargetSnapshotOperation = "target_snapshot_create";

bool targetSnapshotShapeFits(StageATargetKind kind, const std::optional<QString>& sourceTargetId,
                             const QList<StageATargetProperty>& properties) {
    switch (kind) {
        case StageATargetKind::directProperty:
            return properties.size() == 1 && sourceTargetId &&
                   *sourceTargetId == properties.front().propertyId();
        case StageATargetKind::propertyGroup:
            return sourceTargetId.has_value() && !properties.isEmpty();
        case StageATargetKind::selectedProperties:
        case StageATargetKind::portfolio:
            return !sourceTargetId.has_value() && !properties.isEmpty();
    }
    return false;
}

}  // namespace

StageAResult<StageATargetSnapshot> StageATargetSnapshot::create(
    const QString& snapshotId, const QString& portfolioId, StageATargetKind targetKind,
    const std::optional<QString>& sourceTargetId, const QList<StageATargetProperty>& properties,
    std::int64_t authorityRevision) {
    using Code = StageAFailureCode;
    if (!isStableFinanceId(snapshotId) || !isStableFinanceId(portfolioId) ||
        authorityRevision <= 0 || !stableWhenPresent(sourceTargetId)) {
        return stageARejected(Code::invalidTargetSnapshot, kTargetSnapshotOperation);
    }
    QSet<QString> seenIds;
    QSet<std::int64_t> seenPositions;
    seenIds.reserve(properties.size());
    seenPositions.reserve(properties.size());
    for (const StageATargetProperty& property : properties) {
        if (!isStableFinanceId(property.propertyId()) || property.position() < 0) {
            return stageARejected(Code::invalidTargetSnapshot, kTargetSnapshotOperation);
        }
        if (seenIds.contains(property.propertyId()) ||
            seenPositions.contains(property.position())) {
            return stageARejected(Code::duplicateTarget, kTargetSnapshotOperation,
                                  {property.propertyId()});
        }
        seenIds.insert(property.propertyId());
        seenPositions.insert(property.position());
    }
    QList<StageATargetProperty> sorted = properties;
    std::sort(sorted.begin(), sorted.end(),
              [](const StageATargetProperty& a, const StageATargetProperty& b) {
                  if (a.position() != b.position()) {
                      return a.position() < b.position();
                  }
                  return a.propertyId() < b.propertyId();
              });
    if (!targetSnapshotShapeFits(targetKind, sourceTargetId, sorted)) {
        return stageARejected(Code::invalidTargetSnapshot, kTargetSnapshotOperation);
    }
    return StageATargetSnapshot(snapshotId, portfolioId, targetKind, sourceTargetId,
                                std::move(sorted), authorityRevision);
}

QList<QString> StageATargetSnapshot::propertyIds() const {
    QList<QString> ids;
    ids.reserve(properties_.size());
    for (const StageATargetProperty& property : properties_) {
        ids.append(property.propertyId());
    }
    return ids;
}

std::optional<std::int64_t> StageATargetSnapshot::positionOf(const QString& propertyId) const {
    for (const StageATargetProperty& property : properties_) {
        if (property.propertyId() == propertyId) {
            return property.position();
        }
    }
    return std::nullopt;
}

base::JsonObject StageATargetSnapshot::writeJson() const {
    base::JsonArray resolved;
    resolved.reserve(properties_.size());
    for (const StageATargetProperty& property : properties_) {
        resolved.append(property.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("snapshot_id"), snapshotId_},
        {QStringLiteral("portfolio_id"), portfolioId_},
        {QStringLiteral("target_kind"), base::enumText(targetKind_)},
        {QStringLiteral("source_target_id"), optionalJsonText(sourceTargetId_)},
        {QStringLiteral("resolved_properties"), std::move(resolved)},
        {QStringLiteral("authority_revision"), authorityRevision_},
        {QStringLiteral("membership_basis"), QStringLiteral("explicit_immutable_snapshot")},
    };
}

}  // namespace corvel::engine
