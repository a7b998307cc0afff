#pragma once

#include <QString>

#include "corvel_base/numbers/big_integer.h"

namespace corvel::sync {

// The short decimal text of an exact ratio that the listing rankings show (for
// the average stay length): hundredths rounded half up, trailing zeros dropped,
// "≈ " in front when the ratio has more than two decimals, and no minus sign on
// a value that rounds to zero. Throws std::invalid_argument unless the
// denominator is positive.
QString rankingDisplayDecimal(const base::BigInteger& numerator,
                              const base::BigInteger& denominator);

}  // namespace corvel::sync
