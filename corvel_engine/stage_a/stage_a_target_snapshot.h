#pragma once

#include "corvel_engine/stage_a/stage_a_failure.h"
#include "corvel_engine/stage_a/stage_a_target_property.h"
#include "corvel_engine/stage_a/stage_a_vocabulary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// The resolved membership of an expense's target, frozen with the revision of
// the authority it was resolved from, so that a split can name exactly whom it
// was computed over.
class StageATargetSnapshot {
public:
    // Operation "target_snapshot_create", first failure wins: malformed ids or an
    // authority revision below 1 (`invalidTargetSnapshot`); walking the
    // properties in input order, a malformed id or negative position
    // (`invalidTargetSnapshot`), a repeated id or position (`duplicateTarget`
    // [that property id]); then a shape that does not fit the kind
    // (`invalidTargetSnapshot`). The properties are kept sorted by position.
    static StageAResult<StageATargetSnapshot> create(const QString& snapshotId,
                                                     const QString& portfolioId,
                                                     StageATargetKind targetKind,
                                                     const std::optional<QString>& sourceTargetId,
                                                     const QList<StageATargetProperty>& properties,
                                                     std::int64_t authorityRevision);

    const QString& snapshotId() const { return snapshotId_; }
    const QString& portfolioId() const { return portfolioId_; }
    StageATargetKind targetKind() const { return targetKind_; }
    // The group id of a group target, the property id of a direct one.
    const std::optional<QString>& sourceTargetId() const { return sourceTargetId_; }
    // Sorted by position.
    const QList<StageATargetProperty>& properties() const { return properties_; }
    std::int64_t authorityRevision() const { return authorityRevision_; }

    // In stored (position) order.
    QList<QString> propertyIds() const;
    // The position of a member, or nothing.
    std::optional<std::int64_t> positionOf(const QString& propertyId) const;

    // {"snapshot_id", "portfolio_id", "target_kind", "source_target_id" (or null),
    //  "resolved_properties", "authority_revision", "membership_basis"}; written once
    // at creation, since every preview embeds it three times.
    const base::JsonObject& toJson() const { return json_; }

    friend bool operator==(const StageATargetSnapshot&, const StageATargetSnapshot&) = default;

private:
    StageATargetSnapshot(QString snapshotId, QString portfolioId, StageATargetKind targetKind,
                         std::optional<QString> sourceTargetId,
                         QList<StageATargetProperty> properties, std::int64_t authorityRevision)
        : snapshotId_(std::move(snapshotId)),
          portfolioId_(std::move(portfolioId)),
          targetKind_(targetKind),
          sourceTargetId_(std::move(sourceTargetId)),
          properties_(std::move(properties)),
          authorityRevision_(authorityRevision),
          json_(writeJson()) {}

    base::JsonObject writeJson() const;

    QString snapshotId_;
    QString portfolioId_;
    StageATargetKind targetKind_;
    std::optional<QString> sourceTargetId_;
    QList<StageATargetProperty> properties_;
    std::int64_t authorityRevision_;
    base::JsonObject json_;
};

}  // namespace corvel::engine
