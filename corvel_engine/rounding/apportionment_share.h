#pragma once

#include "corvel_engine/scalars/money.h"

#include "corvel_base/numbers/big_integer.h"

#include <cstdint>

namespace corvel::engine {

// One target's part of an apportionment, with the exact quota that produced it.
class ApportionmentShare {
public:
    ApportionmentShare(QString stableId, std::int64_t position, base::BigInteger weight,
                       base::BigInteger quotaNumerator, base::BigInteger quotaDenominator,
                       base::BigInteger floorMagnitudeMinorUnits,
                       base::BigInteger fractionalRemainderNumerator, bool receivedRemainderUnit,
                       Money share)
        : stableId_(std::move(stableId)),
          position_(position),
          weight_(std::move(weight)),
          quotaNumerator_(std::move(quotaNumerator)),
          quotaDenominator_(std::move(quotaDenominator)),
          floorMagnitudeMinorUnits_(std::move(floorMagnitudeMinorUnits)),
          fractionalRemainderNumerator_(std::move(fractionalRemainderNumerator)),
          receivedRemainderUnit_(receivedRemainderUnit),
          share_(std::move(share)) {}

    const QString& stableId() const { return stableId_; }
    std::int64_t position() const { return position_; }
    const base::BigInteger& weight() const { return weight_; }
    // |amount| x weight, not reduced.
    const base::BigInteger& exactQuotaNumerator() const { return quotaNumerator_; }
    // The total weight.
    const base::BigInteger& exactQuotaDenominator() const { return quotaDenominator_; }
    const base::BigInteger& floorMagnitudeMinorUnits() const { return floorMagnitudeMinorUnits_; }
    const base::BigInteger& fractionalRemainderNumerator() const {
        return fractionalRemainderNumerator_;
    }
    bool receivedRemainderUnit() const { return receivedRemainderUnit_; }
    const Money& share() const { return share_; }

    // {"stable_id", "position", "weight", "exact_quota", "floor_magnitude_minor_units",
    //  "fractional_remainder_numerator", "received_remainder_unit", "signed_share_minor_units"}
    base::JsonObject toJson() const;

    friend bool operator==(const ApportionmentShare& a, const ApportionmentShare& b);

private:
    QString stableId_;
    std::int64_t position_;
    base::BigInteger weight_;
    base::BigInteger quotaNumerator_;
    base::BigInteger quotaDenominator_;
    base::BigInteger floorMagnitudeMinorUnits_;
    base::BigInteger fractionalRemainderNumerator_;
    bool receivedRemainderUnit_;
    Money share_;
};

}  // namespace corvel::engine
