#include "corvel_domain/rental_use/rental_use_factor.h"

#include "corvel_base/numbers/big_integer_gmp.h"

namespace corvel::domain {

std::optional<RentalUseFactor> RentalUseFactor::create(const base::BigInteger& numerator,
                                                       const base::BigInteger& denominator) {
    if (denominator <= 0 || numerator < 0 || numerator > denominator) {
        return std::nullopt;
    }
    base::BigInteger divisor;
    mpz_gcd(base::gmp(divisor), base::gmp(numerator), base::gmp(denominator));
    return RentalUseFactor(numerator / divisor, denominator / divisor);
}

QString RentalUseFactor::numeratorText() const {
    return QString::fromStdString(numerator_.toStdString());
}

QString RentalUseFactor::denominatorText() const {
    return QString::fromStdString(denominator_.toStdString());
}

}  // namespace corvel::domain
