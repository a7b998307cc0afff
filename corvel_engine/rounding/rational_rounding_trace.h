#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/rounding/rounding_direction.h"

#include <gmpxx.h>

namespace corvel::engine {

// The exact arithmetic behind one rounded amount, so it can be shown and derived again.
class RationalRoundingTrace {
public:
    RationalRoundingTrace(mpz_class exactProductNumerator, mpz_class denominator,
                          mpz_class truncatedQuotient, mpz_class signedRemainder,
                          mpz_class roundingIncrement, RoundingDirection direction)
        : exactProductNumerator_(std::move(exactProductNumerator)),
          denominator_(std::move(denominator)),
          truncatedQuotient_(std::move(truncatedQuotient)),
          signedRemainder_(std::move(signedRemainder)),
          roundingIncrement_(std::move(roundingIncrement)),
          roundingDirection_(direction) {}

    const mpz_class& exactProductNumerator() const { return exactProductNumerator_; }  // P
    const mpz_class& denominator() const { return denominator_; }                      // D
    const mpz_class& truncatedQuotient() const { return truncatedQuotient_; }          // Q
    const mpz_class& signedRemainder() const { return signedRemainder_; }              // R
    const mpz_class& roundingIncrement() const { return roundingIncrement_; }          // -1, 0, +1
    RoundingDirection roundingDirection() const { return roundingDirection_; }

    // {"exact_product_numerator", "denominator", "truncated_quotient",
    //  "signed_remainder", "rounding_increment", "rounding_direction"}: all texts.
    base::JsonObject toJson() const;

    friend bool operator==(const RationalRoundingTrace& a, const RationalRoundingTrace& b);

private:
    mpz_class exactProductNumerator_;
    mpz_class denominator_;
    mpz_class truncatedQuotient_;
    mpz_class signedRemainder_;
    mpz_class roundingIncrement_;
    RoundingDirection roundingDirection_;
};

}  // namespace corvel::engine
