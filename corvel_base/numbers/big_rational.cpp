#include "corvel_base/numbers/big_rational.h"

#include "corvel_base/numbers/big_integer_gmp.h"

namespace corvel::base {

BigRational::BigRational(const BigInteger& numerator, const BigInteger& denominator) {
    mpq_class ratio(toMpz(numerator), toMpz(denominator));
    ratio.canonicalize();
    numerator_ = fromMpz(ratio.get_num());
    denominator_ = fromMpz(ratio.get_den());
}

double BigRational::toDouble() const {
    return mpq_class(toMpz(numerator_), toMpz(denominator_)).get_d();
}

}  // namespace corvel::base
