#include "corvel_engine/scalars/scalar_bounds.h"

#include <climits>

namespace corvel::engine {

static_assert(sizeof(long) == sizeof(std::int64_t), "gmpxx conversions assume a 64-bit long");

const base::BigInteger& ScalarBounds::signed64Minimum() {
    static const base::BigInteger value(static_cast<long>(INT64_MIN));
    return value;
}

const base::BigInteger& ScalarBounds::signed64Maximum() {
    static const base::BigInteger value(static_cast<long>(INT64_MAX));
    return value;
}

ScalarResult<std::int64_t> ScalarBounds::toSigned64(const base::BigInteger& value,
                                                    const QString& operation) {
    if (value < signed64Minimum() || value > signed64Maximum()) {
        return scalarRejected(ScalarFailureCode::overflow, operation);
    }
    return toInt64Unchecked(value);
}

base::BigInteger toBigInt(std::int64_t value) {
    return base::BigInteger(static_cast<long>(value));
}

std::int64_t toInt64Unchecked(const base::BigInteger& value) {
    return static_cast<std::int64_t>(value.toLong());
}

QString toDecimalText(const base::BigInteger& value) {
    return QString::fromLatin1(value.toStdString());
}

}  // namespace corvel::engine
