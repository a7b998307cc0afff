#include "corvel_engine/scalars/exact_ratio.h"

#include "corvel_base/numbers/big_integer_gmp.h"

#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

namespace {

bool isDecimalText(const QString& text, bool allowMinus) {
    const qsizetype start = allowMinus && text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() == start) {
        return false;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

}  // namespace

ExactRatio ExactRatio::reduced(base::BigInteger numerator, base::BigInteger denominator) {
    if (numerator == 0) {
        return ExactRatio(0, 1);
    }
    base::BigInteger divisor;
    mpz_gcd(base::gmp(divisor), base::gmp(numerator), base::gmp(denominator));
    if (divisor != 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    return ExactRatio(std::move(numerator), std::move(denominator));
}

ScalarResult<ExactRatio> ExactRatio::create(const base::BigInteger& numerator,
                                            const base::BigInteger& denominator) {
    const QString operation = QStringLiteral("exact_ratio_create");
    if (denominator == 0) {
        return scalarRejected(ScalarFailureCode::denominatorZero, operation);
    }
    if (denominator < 0) {
        return scalarRejected(ScalarFailureCode::negativeDenominator, operation);
    }
    return reduced(numerator, denominator);
}

ScalarResult<ExactRatio> ExactRatio::fromJson(const base::JsonObject& json) {
    const base::JsonValue* numeratorValue = json.find(QStringLiteral("numerator"));
    const base::JsonValue* denominatorValue = json.find(QStringLiteral("denominator"));
    const QString* numerator = numeratorValue ? numeratorValue->toString() : nullptr;
    const QString* denominator = denominatorValue ? denominatorValue->toString() : nullptr;
    if (!numerator || !denominator || !isDecimalText(*numerator, true) ||
        !isDecimalText(*denominator, false)) {
        return scalarRejected(ScalarFailureCode::malformedInput,
                              QStringLiteral("exact_ratio_deserialize"));
    }
    return create(base::BigInteger(numerator->toStdString(), 10),
                  base::BigInteger(denominator->toStdString(), 10));
}

const ExactRatio& ExactRatio::zero() {
    static const ExactRatio value(0, 1);
    return value;
}

const ExactRatio& ExactRatio::one() {
    static const ExactRatio value(1, 1);
    return value;
}

ExactRatio ExactRatio::multiply(const ExactRatio& other) const {
    return reduced(numerator_ * other.numerator_, denominator_ * other.denominator_);
}

ExactRatio ExactRatio::subtract(const ExactRatio& other) const {
    return reduced(numerator_ * other.denominator_ - other.numerator_ * denominator_,
                   denominator_ * other.denominator_);
}

ScalarResult<ExactRatio> ExactRatio::divide(const ExactRatio& other) const {
    if (other.numerator_ == 0) {
        return scalarRejected(ScalarFailureCode::denominatorZero,
                              QStringLiteral("exact_ratio_divide"));
    }
    base::BigInteger numerator = numerator_ * other.denominator_;
    if (other.numerator_ < 0) {
        numerator = -numerator;
    }
    return reduced(std::move(numerator), denominator_ * abs(other.numerator_));
}

int ExactRatio::compareTo(const ExactRatio& other) const {
    return sgn(base::BigInteger(numerator_ * other.denominator_ - other.numerator_ * denominator_));
}

ScalarResult<ExactRatio> ExactRatio::requireUnitInterval() const {
    if (numerator_ < 0 || numerator_ > denominator_) {
        return scalarRejected(ScalarFailureCode::ratioOutOfRange,
                              QStringLiteral("exact_ratio_unit_interval"));
    }
    return *this;
}

base::JsonObject ExactRatio::toJson() const {
    return base::JsonObject{
        {QStringLiteral("numerator"), toDecimalText(numerator_)},
        {QStringLiteral("denominator"), toDecimalText(denominator_)},
    };
}

QString ExactRatio::toString() const {
    return toDecimalText(numerator_) + QLatin1Char('/') + toDecimalText(denominator_);
}

}  // namespace corvel::engine
