#pragma once

#include <QString>

#include <gmpxx.h>

namespace corvel::sync {

// The short decimal text of an exact ratio that the listing rankings show (for
// the average stay length): hundredths rounded half up, trailing zeros dropped,
// "≈ " in front when the ratio has more than two decimals, and no minus sign on
// a value that rounds to zero. Throws std::invalid_argument unless the
// denominator is positive.
QString rankingDisplayDecimal(const mpz_class& numerator, const mpz_class& denominator);

}  // namespace corvel::sync
