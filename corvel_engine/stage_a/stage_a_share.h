#pragma once

#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/stage_a/stage_a_share_trace.h"

#include "corvel_base/numbers/big_integer.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// One allocation line: a property's signed part of the original with the exact
// quota, floor and remainder that produced it, so it can be verified later.
class StageAShare {
public:
    StageAShare(QString allocationLineId, QString propertyId, std::int64_t position,
                Money finalShare, std::optional<base::BigInteger> enteredWeight,
                std::optional<ExactRatio> enteredPercentage,
                std::optional<Money> enteredFixedAmount, base::BigInteger exactQuotaNumerator,
                base::BigInteger exactQuotaDenominator, base::BigInteger floorMagnitudeMinorUnits,
                base::BigInteger fractionalRemainderNumerator, bool receivedRemainderUnit,
                StageAShareTrace trace)
        : allocationLineId_(std::move(allocationLineId)),
          propertyId_(std::move(propertyId)),
          position_(position),
          finalShare_(std::move(finalShare)),
          enteredWeight_(std::move(enteredWeight)),
          enteredPercentage_(std::move(enteredPercentage)),
          enteredFixedAmount_(std::move(enteredFixedAmount)),
          exactQuotaNumerator_(std::move(exactQuotaNumerator)),
          exactQuotaDenominator_(std::move(exactQuotaDenominator)),
          floorMagnitudeMinorUnits_(std::move(floorMagnitudeMinorUnits)),
          fractionalRemainderNumerator_(std::move(fractionalRemainderNumerator)),
          receivedRemainderUnit_(receivedRemainderUnit),
          trace_(std::move(trace)) {}

    // "stage-a-line:" + the preview id's 32 hex digits + ":" + position.
    const QString& allocationLineId() const { return allocationLineId_; }
    const QString& propertyId() const { return propertyId_; }
    // The property's position in the target snapshot.
    std::int64_t position() const { return position_; }
    const Money& finalShare() const { return finalShare_; }
    // Absent for fixed amounts.
    const std::optional<base::BigInteger>& enteredWeight() const { return enteredWeight_; }
    // Absent for equal splits and fixed amounts.
    const std::optional<ExactRatio>& enteredPercentage() const { return enteredPercentage_; }
    // Fixed-amount splits only.
    const std::optional<Money>& enteredFixedAmount() const { return enteredFixedAmount_; }
    const base::BigInteger& exactQuotaNumerator() const { return exactQuotaNumerator_; }
    const base::BigInteger& exactQuotaDenominator() const { return exactQuotaDenominator_; }
    const base::BigInteger& floorMagnitudeMinorUnits() const { return floorMagnitudeMinorUnits_; }
    const base::BigInteger& fractionalRemainderNumerator() const {
        return fractionalRemainderNumerator_;
    }
    bool receivedRemainderUnit() const { return receivedRemainderUnit_; }
    const StageAShareTrace& trace() const { return trace_; }

    // {"allocation_line_id", "property_id", "position", "final_share", "entered_weight",
    //  "entered_percentage", "entered_fixed_amount", "exact_quota", "floor_magnitude_minor_units",
    //  "fractional_remainder_numerator", "received_remainder_unit", "trace"}
    base::JsonObject toJson() const;

    friend bool operator==(const StageAShare&, const StageAShare&) = default;

private:
    QString allocationLineId_;
    QString propertyId_;
    std::int64_t position_;
    Money finalShare_;
    std::optional<base::BigInteger> enteredWeight_;
    std::optional<ExactRatio> enteredPercentage_;
    std::optional<Money> enteredFixedAmount_;
    base::BigInteger exactQuotaNumerator_;
    base::BigInteger exactQuotaDenominator_;
    base::BigInteger floorMagnitudeMinorUnits_;
    base::BigInteger fractionalRemainderNumerator_;
    bool receivedRemainderUnit_;
    StageAShareTrace trace_;
};

}  // namespace corvel::engine
