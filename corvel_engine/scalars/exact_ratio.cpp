#include "corvel_engine/scalars/exact_ratio.h"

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

ExactRatio ExactRatio::reduced(mpz_class numerator, mpz_class denominator) {
    if (numerator == 0) {
        return ExactRatio(0, 1);
    }
    mpz_class divisor;
    mpz_gcd(divisor.get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
    if (divisor != 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    return ExactRatio(std::move(numerator), std::move(denominator));
}

ScalarResult<ExactRatio> ExactRatio::create(const mpz_class& numerator,
                                            const mpz_class& denominator) {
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
    return create(mpz_class(numerator->toStdString(), 10),
                  mpz_class(denominator->toStdString(), 10));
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
    mpz_class numerator = numerator_ * other.denominator_;
    if (other.numerator_ < 0) {
        numerator = -numerator;
    }
    return reduced(std::move(numerator), denominator_ * abs(other.numerator_));
}

int ExactRatio::compareTo(const ExactRatio& other) const {
    return sgn(mpz_class(numerator_ * other.denominator_ - other.numerator_ * denominator_));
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
