#pragma once

#include <QString>

#include "corvel_base/numbers/big_integer.h"

#include <optional>

namespace corvel::domain {

// An exact reduction factor in lowest terms, 0 <= numerator <= denominator. The engine's exact
// ratio sits above this library, so the proof's factor is carried by this small value.
class RentalUseFactor {
public:
    // nullopt unless denominator > 0 and 0 <= numerator <= denominator; reduces the fraction.
    static std::optional<RentalUseFactor> create(const base::BigInteger& numerator,
                                                 const base::BigInteger& denominator);

    const base::BigInteger& numerator() const { return numerator_; }
    const base::BigInteger& denominator() const { return denominator_; }
    QString numeratorText() const;
    QString denominatorText() const;

private:
    RentalUseFactor(base::BigInteger numerator, base::BigInteger denominator)
        : numerator_(std::move(numerator)), denominator_(std::move(denominator)) {}

    base::BigInteger numerator_;
    base::BigInteger denominator_;
};

}  // namespace corvel::domain
