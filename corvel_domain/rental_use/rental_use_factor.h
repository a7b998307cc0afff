#pragma once

#include <QString>

#include <gmpxx.h>

#include <optional>

namespace corvel::domain {

// An exact reduction factor in lowest terms, 0 <= numerator <= denominator. The engine's exact
// ratio sits above this library, so the proof's factor is carried by this small value.
class RentalUseFactor {
public:
    // nullopt unless denominator > 0 and 0 <= numerator <= denominator; reduces the fraction.
    static std::optional<RentalUseFactor> create(const mpz_class& numerator,
                                                 const mpz_class& denominator);

    const mpz_class& numerator() const { return numerator_; }
    const mpz_class& denominator() const { return denominator_; }
    QString numeratorText() const;
    QString denominatorText() const;

private:
    RentalUseFactor(mpz_class numerator, mpz_class denominator)
        : numerator_(std::move(numerator)), denominator_(std::move(denominator)) {}

    mpz_class numerator_;
    mpz_class denominator_;
};

}  // namespace corvel::domain
