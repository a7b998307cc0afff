#include "corvel_engine/contracts/exact_comparison_value.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

ExactRatio comparisonRatio(long numerator, long denominator) {
    return ExactRatio::create(numerator, denominator).value();
}

CurrencyCode comparisonCurrency(const char* code) {
    return CurrencyCode::parse(QString::fromLatin1(code)).value();
}

ExactComparisonValue comparisonMoney(
    long minorUnits, const char* code,
    ComparisonNormalizationKind normalization = ComparisonNormalizationKind::none) {
    return ExactComparisonValue(comparisonRatio(minorUnits, 1), MetricUnit::money,
                                comparisonCurrency(code), normalization);
}

void expectIncomparable(const ExactComparisonValue& a, const ExactComparisonValue& b) {
    try {
        (void)a.compareTo(b);
        ADD_FAILURE() << "incomparable values must not compare";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "incomparable_exact_financial_values");
    }
}

TEST(ExactComparisonValueTest, ComparesExactlyWithinOneUnitCurrencyAndNormalisation) {
    EXPECT_LT(comparisonMoney(1999, "EUR").compareTo(comparisonMoney(2000, "EUR")), 0);
    EXPECT_EQ(comparisonMoney(2000, "EUR").compareTo(comparisonMoney(2000, "EUR")), 0);
    const ExactComparisonValue third(comparisonRatio(1, 3), MetricUnit::ratio, std::nullopt,
                                     ComparisonNormalizationKind::none);
    const ExactComparisonValue nearlyThird(comparisonRatio(333333, 1000000), MetricUnit::ratio,
                                           std::nullopt, ComparisonNormalizationKind::none);
    EXPECT_GT(third.compareTo(nearlyThird), 0);
}

TEST(ExactComparisonValueTest, RefusesToCompareAcrossUnitCurrencyOrNormalisation) {
    expectIncomparable(comparisonMoney(100, "EUR"), comparisonMoney(100, "USD"));
    expectIncomparable(comparisonMoney(100, "EUR"),
                       comparisonMoney(100, "EUR", ComparisonNormalizationKind::perDay));
    const ExactComparisonValue count(comparisonRatio(3, 1), MetricUnit::count, std::nullopt,
                                     ComparisonNormalizationKind::none);
    const ExactComparisonValue ratioValue(comparisonRatio(3, 1), MetricUnit::ratio, std::nullopt,
                                          ComparisonNormalizationKind::none);
    expectIncomparable(count, ratioValue);
}

TEST(ExactComparisonValueTest, JsonMarksMinorUnitsExactlyWhenACurrencyIsPresent) {
    const ExactComparisonValue perNight(comparisonRatio(10001, 3), MetricUnit::moneyPerNight,
                                        comparisonCurrency("EUR"),
                                        ComparisonNormalizationKind::perFullMonth);
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(perNight.toJson())),
              QByteArray(R"({"unit":"money_per_night","currency_code":"EUR",)"
                         R"("normalization":"per_full_month",)"
                         R"("exact_value":{"numerator":"10001","denominator":"3"},)"
                         R"("money_minor_unit_basis":true})"));
    const ExactComparisonValue count(comparisonRatio(-4, 1), MetricUnit::count, std::nullopt,
                                     ComparisonNormalizationKind::none);
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(count.toJson())),
              QByteArray(R"({"unit":"count","currency_code":null,"normalization":"none",)"
                         R"("exact_value":{"numerator":"-4","denominator":"1"},)"
                         R"("money_minor_unit_basis":false})"));
}

}  // namespace
}  // namespace corvel::engine
