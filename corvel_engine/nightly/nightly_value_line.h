#pragma once

#include "corvel_engine/nightly/nightly_allocation_failure.h"
#include "corvel_engine/nightly/nightly_value_provenance.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/local_date.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// The amount of one night of one stay. Exact lines come from the booking source
// or the owner; derived lines are made only by the allocation engine.
class NightlyValueLine {
public:
    // Operation "nightly_value_line_authoritative": `malformedStableId` when an
    // id (or a source line id) is not a stable finance id, `invalidProvenance`
    // for the derived provenance. Source line ids are made canonical.
    static NightlyAllocationResult<NightlyValueLine> authoritative(
        const Money& amount, const QString& lineId, const LocalDate& nightDate,
        const QString& propertyId, NightlyValueProvenance provenance,
        const QList<QString>& sourceLineIds, const QString& stayId);

    const QString& lineId() const { return lineId_; }
    const QString& stayId() const { return stayId_; }
    const QString& propertyId() const { return propertyId_; }
    const LocalDate& nightDate() const { return nightDate_; }
    const Money& amount() const { return amount_; }
    NightlyValueProvenance provenance() const { return provenance_; }
    bool isExact() const { return provenance_ != NightlyValueProvenance::deterministicallyDerived; }
    // Sorted by code unit, without repeats.
    const QList<QString>& sourceLineIds() const { return sourceLineIds_; }
    // Only on derived lines: the night's position among the derived nights.
    const std::optional<std::int64_t>& remainderRank() const { return remainderRank_; }

    // {"line_id", "stay_id", "property_id", "night_date", "amount", "provenance",
    //  "source_line_ids", "remainder_rank"}
    base::JsonObject toJson() const;

    // Night date, then line id.
    static bool lessThan(const NightlyValueLine& a, const NightlyValueLine& b);

    friend bool operator==(const NightlyValueLine&, const NightlyValueLine&) = default;

private:
    friend class NightlyAllocationEngine;

    NightlyValueLine(QString lineId, QString stayId, QString propertyId, LocalDate nightDate,
                     Money amount, NightlyValueProvenance provenance, QList<QString> sourceLineIds,
                     std::optional<std::int64_t> remainderRank)
        : lineId_(std::move(lineId)),
          stayId_(std::move(stayId)),
          propertyId_(std::move(propertyId)),
          nightDate_(nightDate),
          amount_(std::move(amount)),
          provenance_(provenance),
          sourceLineIds_(std::move(sourceLineIds)),
          remainderRank_(remainderRank) {}

    QString lineId_;
    QString stayId_;
    QString propertyId_;
    LocalDate nightDate_;
    Money amount_;
    NightlyValueProvenance provenance_;
    QList<QString> sourceLineIds_;
    std::optional<std::int64_t> remainderRank_;
};

}  // namespace corvel::engine
