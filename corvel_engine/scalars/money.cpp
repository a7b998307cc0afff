#include "corvel_engine/scalars/money.h"

#include "corvel_base/numbers/big_integer_gmp.h"

#include "corvel_engine/scalars/currency_metadata_catalog.h"
#include "corvel_engine/scalars/exact_decimal_text.h"
#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

namespace {

bool isSignedDecimalText(const QString& text) {
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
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

base::BigInteger powerOfTen(int exponent) {
    base::BigInteger result;
    mpz_ui_pow_ui(base::gmp(result), 10, static_cast<unsigned long>(exponent));
    return result;
}

// "1234567" -> "1,234,567"
QString groupDigits(const QString& digits) {
    const qsizetype lead = digits.size() % 3;
    QString grouped = digits.left(lead);
    for (qsizetype i = lead; i < digits.size(); i += 3) {
        if (!grouped.isEmpty()) {
            grouped += QLatin1Char(',');
        }
        grouped += digits.mid(i, 3);
    }
    return grouped;
}

}  // namespace

ScalarResult<Money> Money::fromMinorUnits(const CurrencyCode& currency, std::int64_t minorUnits) {
    return fromBigIntMinorUnits(currency, toBigInt(minorUnits));
}

ScalarResult<Money> Money::fromBigIntMinorUnits(const CurrencyCode& currency,
                                                const base::BigInteger& minorUnits,
                                                const QString& operation) {
    const ScalarResult<std::int64_t> value = ScalarBounds::toSigned64(minorUnits, operation);
    if (!value) {
        return std::unexpected(value.error());
    }
    return Money(*value, currency);
}

ScalarResult<Money> Money::parseMajorUnits(const QString& text, const CurrencyCode& currency) {
    const QString operation = QStringLiteral("money_major_unit_parse");
    const ScalarResult<CurrencyMetadata> metadata = CurrencyMetadataCatalog::lookup(currency);
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    const int minorDigits = metadata->minorDigits();
    const ScalarResult<ExactDecimalText> decimal =
        ExactDecimalText::parse(text, operation, minorDigits);
    if (!decimal) {
        return std::unexpected(decimal.error());
    }
    const base::BigInteger minorUnits =
        decimal->digits() * powerOfTen(minorDigits - decimal->scale());
    return fromBigIntMinorUnits(currency, minorUnits, operation);
}

ScalarResult<Money> Money::fromJson(const base::JsonObject& json) {
    const QString operation = QStringLiteral("money_deserialize");
    const base::JsonValue* minorValue = json.find(QStringLiteral("minor_units"));
    const base::JsonValue* currencyValue = json.find(QStringLiteral("currency_code"));
    const QString* minorText = minorValue ? minorValue->toString() : nullptr;
    const QString* currencyText = currencyValue ? currencyValue->toString() : nullptr;
    if (!minorText || !currencyText || !isSignedDecimalText(*minorText)) {
        return scalarRejected(ScalarFailureCode::malformedInput, operation);
    }
    const ScalarResult<CurrencyCode> currency = CurrencyCode::parse(*currencyText);
    if (!currency) {
        return std::unexpected(currency.error());
    }
    return fromBigIntMinorUnits(*currency, base::BigInteger(minorText->toStdString(), 10),
                                operation);
}

base::BigInteger Money::bigMinorUnits() const {
    return toBigInt(minorUnits_);
}

ScalarResult<Money> Money::add(const Money& other) const {
    const QString operation = QStringLiteral("money_add");
    if (currencyCode_ != other.currencyCode_) {
        return scalarRejected(ScalarFailureCode::currencyMismatch, operation,
                              {{QStringLiteral("left_currency"), currencyCode_.text()},
                               {QStringLiteral("right_currency"), other.currencyCode_.text()}});
    }
    return fromBigIntMinorUnits(currencyCode_, bigMinorUnits() + other.bigMinorUnits(), operation);
}

ScalarResult<Money> Money::subtract(const Money& other) const {
    const QString operation = QStringLiteral("money_subtract");
    if (currencyCode_ != other.currencyCode_) {
        return scalarRejected(ScalarFailureCode::currencyMismatch, operation,
                              {{QStringLiteral("left_currency"), currencyCode_.text()},
                               {QStringLiteral("right_currency"), other.currencyCode_.text()}});
    }
    return fromBigIntMinorUnits(currencyCode_, bigMinorUnits() - other.bigMinorUnits(), operation);
}

ScalarResult<Money> Money::negate() const {
    return fromBigIntMinorUnits(currencyCode_, -bigMinorUnits(), QStringLiteral("money_negate"));
}

QString Money::format(bool useGrouping) const {
    const ScalarResult<CurrencyMetadata> metadata = CurrencyMetadataCatalog::lookup(currencyCode_);
    const int minorDigits = metadata ? metadata->minorDigits() : 0;
    base::BigInteger magnitude = bigMinorUnits();
    magnitude = abs(magnitude);
    QString digits = toDecimalText(magnitude);
    if (digits.size() < minorDigits + 1) {
        digits = QString(minorDigits + 1 - digits.size(), QLatin1Char('0')) + digits;
    }
    QString integerPart = digits.left(digits.size() - minorDigits);
    const QString fractionPart = digits.right(minorDigits);
    if (useGrouping) {
        integerPart = groupDigits(integerPart);
    }
    QString text = currencyCode_.text() + QLatin1Char(' ');
    if (minorUnits_ < 0) {
        text += QLatin1Char('-');
    }
    text += integerPart;
    if (minorDigits > 0) {
        text += QLatin1Char('.') + fractionPart;
    }
    return text;
}

base::JsonObject Money::toJson() const {
    return base::JsonObject{
        {QStringLiteral("minor_units"), QString::number(minorUnits_)},
        {QStringLiteral("currency_code"), currencyCode_.text()},
    };
}

QString Money::toString() const {
    return QStringLiteral("Money(currencyCode: ") + currencyCode_.text() + QLatin1Char(')');
}

size_t qHash(const Money& money, size_t seed) {
    return qHashMulti(seed, money.minorUnits(), money.currencyCode());
}

}  // namespace corvel::engine
