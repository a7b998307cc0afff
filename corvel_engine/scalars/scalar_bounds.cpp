#include "corvel_engine/scalars/scalar_bounds.h"

#include <climits>

namespace corvel::engine {

static_assert(sizeof(long) == sizeof(std::int64_t), "gmpxx conversions assume a 64-bit long");

const mpz_class& ScalarBounds::signed64Minimum() {
    static const mpz_class value(static_cast<long>(INT64_MIN));
    return value;
}

const mpz_class& ScalarBounds::signed64Maximum() {
    static const mpz_class value(static_cast<long>(INT64_MAX));
    return value;
}

ScalarResult<std::int64_t> ScalarBounds::toSigned64(const mpz_class& value,
                                                    const QString& operation) {
    if (value < signed64Minimum() || value > signed64Maximum()) {
        return scalarRejected(ScalarFailureCode::overflow, operation);
    }
    return toInt64Unchecked(value);
}

mpz_class toBigInt(std::int64_t value) {
    return mpz_class(static_cast<long>(value));
}

std::int64_t toInt64Unchecked(const mpz_class& value) {
    return static_cast<std::int64_t>(value.get_si());
}

QString toDecimalText(const mpz_class& value) {
    return QString::fromLatin1(value.get_str(10));
}

}  // namespace corvel::engine
