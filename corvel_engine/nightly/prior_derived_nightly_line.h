#pragma once

#include "corvel_engine/nightly/nightly_allocation_failure.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/local_date.h"

#include <QString>

namespace corvel::engine {

// A derived night that an earlier allocation produced and that was stored; it is
// reported as superseded when exact amounts later cover the whole stay.
class PriorDerivedNightlyLine {
public:
    // Operation "prior_derived_nightly_line_create": `malformedStableId` when
    // any id is not a stable finance id.
    static NightlyAllocationResult<PriorDerivedNightlyLine> create(
        const Money& amount, const QString& lineId, const LocalDate& nightDate,
        const QString& priorResultId, const QString& propertyId, const QString& stayId);

    const QString& lineId() const { return lineId_; }
    const QString& stayId() const { return stayId_; }
    const QString& propertyId() const { return propertyId_; }
    const LocalDate& nightDate() const { return nightDate_; }
    const Money& amount() const { return amount_; }
    const QString& priorResultId() const { return priorResultId_; }

    // {"line_id", "stay_id", "property_id", "night_date", "amount",
    //  "provenance" ("derived"), "prior_result_id", "effective" (false)}
    base::JsonObject toJson() const;

    // Night date, then line id.
    static bool lessThan(const PriorDerivedNightlyLine& a, const PriorDerivedNightlyLine& b);

    friend bool operator==(const PriorDerivedNightlyLine&,
                           const PriorDerivedNightlyLine&) = default;

private:
    PriorDerivedNightlyLine(QString lineId, QString stayId, QString propertyId, LocalDate nightDate,
                            Money amount, QString priorResultId)
        : lineId_(std::move(lineId)),
          stayId_(std::move(stayId)),
          propertyId_(std::move(propertyId)),
          nightDate_(nightDate),
          amount_(std::move(amount)),
          priorResultId_(std::move(priorResultId)) {}

    QString lineId_;
    QString stayId_;
    QString propertyId_;
    LocalDate nightDate_;
    Money amount_;
    QString priorResultId_;
};

}  // namespace corvel::engine
