#include "corvel_engine/scalars/parsed_percentage.h"

#include "corvel_base/numbers/big_integer_gmp.h"

#include "corvel_engine/scalars/exact_decimal_text.h"
#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

ScalarResult<ParsedPercentage> ParsedPercentage::parse(const QString& text) {
    QString body = text.trimmed();
    if (body.endsWith(QLatin1Char('%'))) {
        body.chop(1);
        body = body.trimmed();
    }
    const ScalarResult<ExactDecimalText> decimal =
        ExactDecimalText::parse(body, QStringLiteral("percentage_parse"), 6);
    if (!decimal) {
        return std::unexpected(decimal.error());
    }
    base::BigInteger denominator;
    mpz_ui_pow_ui(base::gmp(denominator), 10, static_cast<unsigned long>(decimal->scale()));
    denominator *= 100;
    // The denominator is positive, so creation cannot fail.
    const ScalarResult<ExactRatio> ratio = ExactRatio::create(decimal->digits(), denominator);
    const ScalarResult<ExactRatio> bounded = ratio->requireUnitInterval();
    if (!bounded) {
        return std::unexpected(bounded.error());
    }
    return ParsedPercentage(*bounded, text, decimal->scale());
}

ScalarResult<ParsedPercentage> ParsedPercentage::fromRatio(const ExactRatio& ratio) {
    const ScalarResult<ExactRatio> bounded = ratio.requireUnitInterval();
    if (!bounded) {
        return std::unexpected(bounded.error());
    }
    return ParsedPercentage(ratio,
                            QStringLiteral("derived ") + toDecimalText(ratio.numerator()) +
                                QLatin1Char(':') + toDecimalText(ratio.denominator()),
                            0);
}

base::JsonObject ParsedPercentage::toJson() const {
    return base::JsonObject{
        {QStringLiteral("ratio"), ratio_.toJson()},
        {QStringLiteral("original_text"), originalText_},
        {QStringLiteral("percentage_decimal_places"), percentageDecimalPlaces_},
    };
}

}  // namespace corvel::engine
