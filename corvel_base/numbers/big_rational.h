#pragma once

#include "corvel_base/numbers/big_integer.h"

namespace corvel::base {

// An exact fraction in lowest terms with a positive denominator, so equal values
// have equal parts.
class BigRational {
public:
    // The denominator must not be zero.
    BigRational(const BigInteger& numerator, const BigInteger& denominator);

    const BigInteger& numerator() const { return numerator_; }
    const BigInteger& denominator() const { return denominator_; }
    double toDouble() const;

    friend bool operator==(const BigRational&, const BigRational&) = default;

private:
    BigInteger numerator_;
    BigInteger denominator_;
};

}  // namespace corvel::base
