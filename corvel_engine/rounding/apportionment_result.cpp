#include "corvel_engine/rounding/apportionment_result.h"

#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

base::JsonObject ApportionmentResult::toJson() const {
    base::JsonArray winners;
    for (const QString& id : remainderWinnerIds_) {
        winners.append(id);
    }
    base::JsonArray shares;
    for (const ApportionmentShare& share : shares_) {
        shares.append(share.toJson());
    }
    const base::BigInteger magnitude = abs(source_.bigMinorUnits());
    return base::JsonObject{
        {QStringLiteral("source"), source_.toJson()},
        {QStringLiteral("source_magnitude_minor_units"), toDecimalText(magnitude)},
        {QStringLiteral("total_weight"), toDecimalText(totalWeight_)},
        {QStringLiteral("remaining_minor_units_distributed"), remainingMinorUnitsDistributed_},
        {QStringLiteral("remainder_winner_ids"), std::move(winners)},
        {QStringLiteral("shares"), std::move(shares)},
        {QStringLiteral("exact_signed_sum_minor_units"), QString::number(source_.minorUnits())},
        {QStringLiteral("currency_code"), source_.currencyCode().text()},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
    };
}

QString ApportionmentResult::toString() const {
    return QStringLiteral("ApportionmentResult(targetCount: ") + QString::number(shares_.size()) +
           QStringLiteral(", currencyCode: ") + source_.currencyCode().text() + QLatin1Char(')');
}

}  // namespace corvel::engine
