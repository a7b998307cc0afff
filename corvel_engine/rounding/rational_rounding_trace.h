#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/rounding/rounding_direction.h"

#include "corvel_base/numbers/big_integer.h"

namespace corvel::engine {

// The exact arithmetic behind one rounded amount, so it can be shown and derived again.
class RationalRoundingTrace {
public:
    RationalRoundingTrace(base::BigInteger exactProductNumerator, base::BigInteger denominator,
                          base::BigInteger truncatedQuotient, base::BigInteger signedRemainder,
                          base::BigInteger roundingIncrement, RoundingDirection direction)
        : exactProductNumerator_(std::move(exactProductNumerator)),
          denominator_(std::move(denominator)),
          truncatedQuotient_(std::move(truncatedQuotient)),
          signedRemainder_(std::move(signedRemainder)),
          roundingIncrement_(std::move(roundingIncrement)),
          roundingDirection_(direction) {}

    const base::BigInteger& exactProductNumerator() const { return exactProductNumerator_; }  // P
    const base::BigInteger& denominator() const { return denominator_; }                      // D
    const base::BigInteger& truncatedQuotient() const { return truncatedQuotient_; }          // Q
    const base::BigInteger& signedRemainder() const { return signedRemainder_; }              // R
    const base::BigInteger& roundingIncrement() const { return roundingIncrement_; }  // -1, 0, +1
    RoundingDirection roundingDirection() const { return roundingDirection_; }

    // {"exact_product_numerator", "denominator", "truncated_quotient",
    //  "signed_remainder", "rounding_increment", "rounding_direction"}: all texts.
    base::JsonObject toJson() const;

    friend bool operator==(const RationalRoundingTrace& a, const RationalRoundingTrace& b);

private:
    base::BigInteger exactProductNumerator_;
    base::BigInteger denominator_;
    base::BigInteger truncatedQuotient_;
    base::BigInteger signedRemainder_;
    base::BigInteger roundingIncrement_;
    RoundingDirection roundingDirection_;
};

}  // namespace corvel::engine
