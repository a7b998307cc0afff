#include "corvel_engine/results/financial_value.h"

#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

namespace {

QString decimal(std::int64_t value) {
    return QString::number(value);
}

bool fitsSigned64(const base::BigInteger& value) {
    return value >= ScalarBounds::signed64Minimum() && value <= ScalarBounds::signed64Maximum();
}

}  // namespace

base::JsonObject MoneyFinancialValue::toJson() const {
    return base::JsonObject{{"unit", base::enumText(MetricUnit::money)},
                            {"money", money_.toJson()}};
}

base::JsonObject RatioFinancialValue::toJson() const {
    return base::JsonObject{{"unit", base::enumText(MetricUnit::ratio)},
                            {"ratio", ratio_.toJson()}};
}

FinanceContractResult<CountFinancialValue> CountFinancialValue::create(
    const base::BigInteger& count) {
    if (!fitsSigned64(count)) {
        return financeContractRejected(FinanceContractFailureCode::invalidResult,
                                       "count_financial_value_create");
    }
    return CountFinancialValue(toInt64Unchecked(count));
}

base::JsonObject CountFinancialValue::toJson() const {
    return base::JsonObject{{"unit", base::enumText(MetricUnit::count)},
                            {"count", decimal(count_)}};
}

FinanceContractResult<MoneyPerCountFinancialValue> MoneyPerCountFinancialValue::create(
    const base::BigInteger& denominatorCount, const Money& moneyNumerator, MetricUnit unit) {
    if ((unit != MetricUnit::moneyPerNight && unit != MetricUnit::moneyPerStay) ||
        denominatorCount < 1 || !fitsSigned64(denominatorCount)) {
        return financeContractRejected(FinanceContractFailureCode::invalidResult,
                                       "money_per_count_financial_value_create");
    }
    return MoneyPerCountFinancialValue(moneyNumerator, toInt64Unchecked(denominatorCount), unit);
}

base::JsonObject MoneyPerCountFinancialValue::toJson() const {
    return base::JsonObject{{"unit", base::enumText(unit_)},
                            {"money_numerator", moneyNumerator_.toJson()},
                            {"denominator_count", decimal(denominatorCount_)}};
}

MetricUnit FinancialValue::unit() const {
    return std::visit([](const auto& value) { return value.unit(); }, kind_);
}

bool FinancialValue::isZero() const {
    return std::visit([](const auto& value) { return value.isZero(); }, kind_);
}

base::JsonObject FinancialValue::toJson() const {
    return std::visit([](const auto& value) { return value.toJson(); }, kind_);
}

}  // namespace corvel::engine
