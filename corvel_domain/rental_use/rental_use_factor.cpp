#include "corvel_domain/rental_use/rental_use_factor.h"

namespace corvel::domain {

std::optional<RentalUseFactor> RentalUseFactor::create(const mpz_class& numerator,
                                                       const mpz_class& denominator) {
    if (denominator <= 0 || numerator < 0 || numerator > denominator) {
        return std::nullopt;
    }
    mpz_class divisor;
    mpz_gcd(divisor.get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
    return RentalUseFactor(numerator / divisor, denominator / divisor);
}

QString RentalUseFactor::numeratorText() const {
    return QString::fromStdString(numerator_.get_str());
}

QString RentalUseFactor::denominatorText() const {
    return QString::fromStdString(denominator_.get_str());
}

}  // namespace corvel::domain
