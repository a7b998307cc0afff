#include "corvel_engine/rounding/rounded_money_result.h"

namespace corvel::engine {

base::JsonObject RoundedMoneyResult::toJson() const {
    return base::JsonObject{
        {QStringLiteral("source"), source_.toJson()},
        {QStringLiteral("factor"), factor_.toJson()},
        {QStringLiteral("rounded"), rounded_.toJson()},
        {QStringLiteral("trace"), trace_.toJson()},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
    };
}

QString RoundedMoneyResult::toString() const {
    return QStringLiteral("RoundedMoneyResult(currencyCode: ") + source_.currencyCode().text() +
           QLatin1Char(')');
}

}  // namespace corvel::engine
