#include "corvel_engine/rounding/bounded_money_rounding_result.h"

namespace corvel::engine {

base::JsonObject BoundedMoneyRoundingResult::toJson() const {
    return base::JsonObject{
        {QStringLiteral("source"), rounded_.source().toJson()},
        {QStringLiteral("factor"), rounded_.factor().toJson()},
        {QStringLiteral("rounded"), rounded_.rounded().toJson()},
        {QStringLiteral("non_selected_remainder"), nonSelectedRemainder_.toJson()},
        {QStringLiteral("trace"), rounded_.trace().toJson()},
        {QStringLiteral("calculation_version"), rounded_.calculationVersion().toJson()},
    };
}

QString BoundedMoneyRoundingResult::toString() const {
    return QStringLiteral("BoundedMoneyRoundingResult(currencyCode: ") +
           rounded_.source().currencyCode().text() + QLatin1Char(')');
}

}  // namespace corvel::engine
