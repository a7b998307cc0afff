#include "corvel_engine/rounding/money_rounding.h"

#include "corvel_base/numbers/big_integer_gmp.h"

namespace corvel::engine {

namespace {

bool isMoneyTypesVersion(const CalculationVersion& version) {
    return version.calculationId() == QLatin1String("money-types") &&
           version.version().toString() == QLatin1String("1.0.0") &&
           version.resultTag() == QLatin1String("money-types-v1");
}

FinanceKernelResult<RoundedMoneyResult> round(const CalculationVersion& version,
                                              const ExactRatio& factor, const Money& amount,
                                              const QString& operation) {
    const base::BigInteger product = amount.bigMinorUnits() * factor.numerator();
    const base::BigInteger& denominator = factor.denominator();
    base::BigInteger quotient;
    base::BigInteger remainder;
    mpz_tdiv_qr(base::gmp(quotient), base::gmp(remainder), base::gmp(product),
                base::gmp(denominator));

    // Halves round away from zero.
    base::BigInteger increment = 0;
    if (remainder != 0 && 2 * abs(remainder) >= denominator) {
        increment = sgn(product);
    }
    const ScalarResult<Money> rounded =
        Money::fromBigIntMinorUnits(amount.currencyCode(), quotient + increment, operation);
    if (!rounded) {
        return kernelRejected(FinanceKernelFailureCode::overflow, operation);
    }
    const RoundingDirection direction = remainder == 0   ? RoundingDirection::exact
                                        : increment != 0 ? RoundingDirection::awayFromZero
                                                         : RoundingDirection::towardZero;
    return RoundedMoneyResult(
        amount, factor, *rounded,
        RationalRoundingTrace(product, denominator, quotient, remainder, increment, direction),
        version);
}

}  // namespace

FinanceKernelResult<RoundedMoneyResult> MoneyRounding::roundByExactRatio(
    const CalculationVersion& version, const ExactRatio& factor, const Money& amount) {
    const QString operation = QStringLiteral("money_round_exact_ratio");
    if (!isMoneyTypesVersion(version)) {
        return kernelRejected(FinanceKernelFailureCode::calculationVersionMismatch, operation);
    }
    return round(version, factor, amount, operation);
}

FinanceKernelResult<BoundedMoneyRoundingResult> MoneyRounding::multiplyByBoundedFactor(
    const CalculationVersion& version, const ExactRatio& factor, const Money& amount) {
    const QString operation = QStringLiteral("money_round_bounded_factor");
    if (!isMoneyTypesVersion(version)) {
        return kernelRejected(FinanceKernelFailureCode::calculationVersionMismatch, operation);
    }
    if (factor.numerator() < 0 || factor.numerator() > factor.denominator()) {
        return kernelRejected(FinanceKernelFailureCode::ratioOutOfRange, operation);
    }
    FinanceKernelResult<RoundedMoneyResult> rounded = round(version, factor, amount, operation);
    if (!rounded) {
        return std::unexpected(rounded.error());
    }
    const ScalarResult<Money> remainder = amount.subtract(rounded->rounded());
    if (!remainder) {
        return kernelRejected(FinanceKernelFailureCode::overflow, operation);
    }
    return BoundedMoneyRoundingResult(std::move(*rounded), *remainder);
}

}  // namespace corvel::engine
