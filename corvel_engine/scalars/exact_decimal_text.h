#pragma once

#include "corvel_engine/scalars/scalar_failure.h"

#include "corvel_base/numbers/big_integer.h"

#include <optional>

namespace corvel::engine {

// A typed decimal number read without loss: value = digits / 10^scale, where the
// scale counts the fraction digits as typed (12.50 is 1250 with scale 2).
class ExactDecimalText {
public:
    // Reads [+-]digits[.digits] with optional "," thousands groups; failures
    // (`malformedInput`, `unsupportedPrecision`) carry the caller's operation.
    static ScalarResult<ExactDecimalText> parse(
        const QString& text, const QString& operation,
        std::optional<int> maximumFractionDigits = std::nullopt);

    const base::BigInteger& digits() const { return digits_; }
    int scale() const { return scale_; }

    friend bool operator==(const ExactDecimalText& a, const ExactDecimalText& b) {
        return a.digits_ == b.digits_ && a.scale_ == b.scale_;
    }

private:
    ExactDecimalText(base::BigInteger digits, int scale)
        : digits_(std::move(digits)), scale_(scale) {}
    base::BigInteger digits_;
    int scale_;
};

}  // namespace corvel::engine
