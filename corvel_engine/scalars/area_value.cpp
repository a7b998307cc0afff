#include "corvel_engine/scalars/area_value.h"

#include "corvel_base/numbers/big_integer_gmp.h"

#include "corvel_engine/scalars/exact_decimal_text.h"
#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

ScalarResult<AreaValue> AreaValue::fromSquareMetreE8(const base::BigInteger& value,
                                                     AreaUnit displayUnit,
                                                     const QString& originalInput,
                                                     const QString& operation) {
    if (value < 0) {
        return scalarRejected(ScalarFailureCode::rentalAreaOutOfRange, operation);
    }
    const ScalarResult<std::int64_t> bounded = ScalarBounds::toSigned64(value, operation);
    if (!bounded) {
        return std::unexpected(bounded.error());
    }
    return AreaValue(*bounded, displayUnit, originalInput);
}

ScalarResult<AreaValue> AreaValue::parse(const QString& text, AreaUnit unit) {
    const QString operation = QStringLiteral("area_parse");
    const ScalarResult<ExactDecimalText> decimal = ExactDecimalText::parse(text, operation);
    if (!decimal) {
        return std::unexpected(decimal.error());
    }
    if (decimal->digits() < 0) {
        return scalarRejected(ScalarFailureCode::rentalAreaOutOfRange, operation);
    }
    const base::BigInteger product = decimal->digits() * toBigInt(squareMetreE8PerUnit(unit));
    base::BigInteger scale;
    mpz_ui_pow_ui(base::gmp(scale), 10, static_cast<unsigned long>(decimal->scale()));
    // Areas are never rounded: a value between two 1e-8 m² steps is refused.
    if (!mpz_divisible_p(base::gmp(product), base::gmp(scale))) {
        return scalarRejected(ScalarFailureCode::unrepresentableArea, operation,
                              {{QStringLiteral("area_unit"), base::enumText(unit)}});
    }
    return fromSquareMetreE8(base::BigInteger(product / scale), unit, text, operation);
}

base::JsonObject AreaValue::toJson() const {
    return base::JsonObject{
        {QStringLiteral("square_metre_e8"), QString::number(squareMetreE8_)},
        {QStringLiteral("display_unit"), base::enumText(displayUnit_)},
        {QStringLiteral("original_input"), originalInput_},
    };
}

size_t qHash(const AreaValue& area, size_t seed) {
    return qHashMulti(seed, area.squareMetreE8(), static_cast<int>(area.displayUnit()),
                      area.originalInput());
}

}  // namespace corvel::engine
