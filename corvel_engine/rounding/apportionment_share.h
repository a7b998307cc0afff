#pragma once

#include "corvel_engine/scalars/money.h"

#include <gmpxx.h>

#include <cstdint>

namespace corvel::engine {

// One target's part of an apportionment, with the exact quota that produced it.
class ApportionmentShare {
public:
    ApportionmentShare(QString stableId, std::int64_t position, mpz_class weight,
                       mpz_class quotaNumerator, mpz_class quotaDenominator,
                       mpz_class floorMagnitudeMinorUnits, mpz_class fractionalRemainderNumerator,
                       bool receivedRemainderUnit, Money share)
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
    const mpz_class& weight() const { return weight_; }
    // |amount| x weight, not reduced.
    const mpz_class& exactQuotaNumerator() const { return quotaNumerator_; }
    // The total weight.
    const mpz_class& exactQuotaDenominator() const { return quotaDenominator_; }
    const mpz_class& floorMagnitudeMinorUnits() const { return floorMagnitudeMinorUnits_; }
    const mpz_class& fractionalRemainderNumerator() const { return fractionalRemainderNumerator_; }
    bool receivedRemainderUnit() const { return receivedRemainderUnit_; }
    const Money& share() const { return share_; }

    // {"stable_id", "position", "weight", "exact_quota", "floor_magnitude_minor_units",
    //  "fractional_remainder_numerator", "received_remainder_unit", "signed_share_minor_units"}
    base::JsonObject toJson() const;

    friend bool operator==(const ApportionmentShare& a, const ApportionmentShare& b);

private:
    QString stableId_;
    std::int64_t position_;
    mpz_class weight_;
    mpz_class quotaNumerator_;
    mpz_class quotaDenominator_;
    mpz_class floorMagnitudeMinorUnits_;
    mpz_class fractionalRemainderNumerator_;
    bool receivedRemainderUnit_;
    Money share_;
};

}  // namespace corvel::engine
