#include "corvel_engine/comparison/exact_comparison_values.h"

namespace corvel::engine {

ComparisonResult<ExactComparisonValue> ExactComparisonValues::fromFinancialValue(
    const FinancialValue& value) {
    const auto none = ComparisonNormalizationKind::none;
    if (const MoneyFinancialValue* money = value.asMoney()) {
        return ExactComparisonValue(ExactRatio::create(money->money().bigMinorUnits(), 1).value(),
                                    MetricUnit::money, money->money().currencyCode(), none);
    }
    if (const CountFinancialValue* count = value.asCount()) {
        return ExactComparisonValue(ExactRatio::create(base::BigInteger(count->count()), 1).value(),
                                    MetricUnit::count, std::nullopt, none);
    }
    if (const RatioFinancialValue* ratio = value.asRatio()) {
        return ExactComparisonValue(ratio->ratio(), MetricUnit::ratio, std::nullopt, none);
    }
    const MoneyPerCountFinancialValue& perCount = *value.asMoneyPerCount();
    return ExactComparisonValue(ExactRatio::create(perCount.moneyNumerator().bigMinorUnits(),
                                                   base::BigInteger(perCount.denominatorCount()))
                                    .value(),
                                perCount.unit(), perCount.moneyNumerator().currencyCode(), none);
}

ComparisonResult<ExactComparisonValue> ExactComparisonValues::normalize(
    const ExactComparisonValue& value, const base::BigInteger& denominator,
    ComparisonNormalizationKind kind) {
    if (denominator <= 0 || kind == ComparisonNormalizationKind::none) {
        return comparisonRejected(ComparisonFailureCode::invalidRequest,
                                  QStringLiteral("comparison_value_normalize"));
    }
    const ExactRatio& exact = value.exactValue();
    return ExactComparisonValue(
        ExactRatio::create(exact.numerator(), exact.denominator() * denominator).value(),
        value.unit(), value.currencyCode(), kind);
}

ComparisonResult<ExactComparisonValue> ExactComparisonValues::subtract(
    const ExactComparisonValue& a, const ExactComparisonValue& b) {
    if (a.unit() != b.unit() || a.currencyCode() != b.currencyCode() ||
        a.normalization() != b.normalization()) {
        return comparisonRejected(ComparisonFailureCode::unitMismatch,
                                  QStringLiteral("comparison_value_subtract"));
    }
    return ExactComparisonValue(a.exactValue().subtract(b.exactValue()), a.unit(), a.currencyCode(),
                                a.normalization());
}

}  // namespace corvel::engine
