#pragma once

#include "corvel_engine/scalars/scalar_failure.h"

#include "corvel_base/numbers/big_integer.h"

namespace corvel::engine {

// An exact, reduced fraction of arbitrary-precision integers: the denominator
// is positive, the parts share no factor and zero is 0/1, so equal values have
// equal fields.
class ExactRatio {
public:
    // Operation "exact_ratio_create": `denominatorZero`, `negativeDenominator`.
    static ScalarResult<ExactRatio> create(const base::BigInteger& numerator,
                                           const base::BigInteger& denominator);
    // Operation "exact_ratio_deserialize": {"numerator": text, "denominator": text}.
    static ScalarResult<ExactRatio> fromJson(const base::JsonObject& json);

    static const ExactRatio& zero();
    static const ExactRatio& one();

    const base::BigInteger& numerator() const { return numerator_; }
    const base::BigInteger& denominator() const { return denominator_; }

    ExactRatio multiply(const ExactRatio& other) const;
    ExactRatio subtract(const ExactRatio& other) const;
    // Operation "exact_ratio_divide": `denominatorZero` for a zero divisor.
    ScalarResult<ExactRatio> divide(const ExactRatio& other) const;
    int compareTo(const ExactRatio& other) const;
    // This ratio when 0 <= it <= 1, else `ratioOutOfRange` ("exact_ratio_unit_interval").
    ScalarResult<ExactRatio> requireUnitInterval() const;

    // {"numerator": decimal text, "denominator": decimal text}
    base::JsonObject toJson() const;
    // "3/8"
    QString toString() const;

    friend bool operator==(const ExactRatio& a, const ExactRatio& b) {
        return a.numerator_ == b.numerator_ && a.denominator_ == b.denominator_;
    }

private:
    ExactRatio(base::BigInteger numerator, base::BigInteger denominator)
        : numerator_(std::move(numerator)), denominator_(std::move(denominator)) {}
    // The denominator must be positive.
    static ExactRatio reduced(base::BigInteger numerator, base::BigInteger denominator);

    base::BigInteger numerator_;
    base::BigInteger denominator_;
};

}  // namespace corvel::engine
