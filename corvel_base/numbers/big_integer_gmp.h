#pragma once

// GMP's own view of a BigInteger, for the few units whose arithmetic needs GMP
// functions beyond BigInteger's operators. Include it from .cpp files only: it
// brings in <gmpxx.h>.

#include "corvel_base/numbers/big_integer.h"

#include <gmpxx.h>

namespace corvel::base {

struct BigIntegerAccess {
    static mpz_ptr get(BigInteger& value);
    static mpz_srcptr get(const BigInteger& value);
};

// For GMP's C functions: mpz_gcd(gmp(d), gmp(a), gmp(b)).
inline mpz_ptr gmp(BigInteger& value) {
    return BigIntegerAccess::get(value);
}
inline mpz_srcptr gmp(const BigInteger& value) {
    return BigIntegerAccess::get(value);
}

inline mpz_class toMpz(const BigInteger& value) {
    return mpz_class(gmp(value));
}
inline BigInteger fromMpz(const mpz_class& value) {
    BigInteger result;
    mpz_set(gmp(result), value.get_mpz_t());
    return result;
}

}  // namespace corvel::base
