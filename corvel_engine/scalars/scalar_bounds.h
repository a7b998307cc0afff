#pragma once

#include "corvel_engine/scalars/scalar_failure.h"

#include "corvel_base/numbers/big_integer.h"

#include <cstdint>

namespace corvel::engine {

// The signed 64-bit range that every stored amount must fit, and the one guard
// that brings exact intermediate values back into it.
class ScalarBounds {
public:
    static const base::BigInteger& signed64Minimum();
    static const base::BigInteger& signed64Maximum();

    // The value as int64, or `overflow` under the caller's operation.
    static ScalarResult<std::int64_t> toSigned64(const base::BigInteger& value,
                                                 const QString& operation);
};

// Exact conversions between int64 and arbitrary precision.
base::BigInteger toBigInt(std::int64_t value);
// Only for values known to be in range.
std::int64_t toInt64Unchecked(const base::BigInteger& value);
QString toDecimalText(const base::BigInteger& value);

}  // namespace corvel::engine
