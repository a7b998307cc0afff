#include "corvel_engine/rounding/money_rounding.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <gtest/gtest.h>

#include <climits>

using namespace corvel;
using namespace corvel::engine;

namespace {

Money usdAmount(std::int64_t minorUnits) {
    return Money::fromMinorUnits(CurrencyCode::parse(QStringLiteral("USD")).value(), minorUnits)
        .value();
}

ExactRatio roundingRatio(long numerator, long denominator) {
    return ExactRatio::create(numerator, denominator).value();
}

const CalculationVersion& moneyTypes() {
    return CalculationVersionRegistry::moneyTypes();
}

using corvel::engine::fixtures::compact;

}  // namespace

TEST(MoneyRoundingTest, RoundsHalfAwayFromZeroAndTracesTheRemainder) {
    struct Case {
        std::int64_t amount;
        long numerator;
        long denominator;
        std::int64_t rounded;
        long remainder;
        long increment;
        RoundingDirection direction;
    };
    using D = RoundingDirection;
    const Case cases[] = {
        {5, 1, 2, 3, 1, 1, D::awayFromZero},
        {-5, 1, 2, -3, -1, -1, D::awayFromZero},
        {1, 1, 2, 1, 1, 1, D::awayFromZero},
        {-1, 1, 2, -1, -1, -1, D::awayFromZero},
        {5, 1, 3, 2, 2, 1, D::awayFromZero},
        {4, 1, 3, 1, 1, 0, D::towardZero},
        {-4, 1, 3, -1, -1, 0, D::towardZero},
        {1, 1, 3, 0, 1, 0, D::towardZero},
        {6, 1, 3, 2, 0, 0, D::exact},
        {7, 2, 3, 5, 2, 1, D::awayFromZero},
        {-7, 2, 3, -5, -2, -1, D::awayFromZero},
        {123, 0, 1, 0, 0, 0, D::exact},
        {123, 1, 1, 123, 0, 0, D::exact},
        {100, -3, 8, -38, -4, -1, D::awayFromZero},
        {100, 5, 2, 250, 0, 0, D::exact},
        {7, -1, 2, -4, -1, -1, D::awayFromZero},
        {INT64_MAX, 1, 2, 4611686018427387904, 1, 1, D::awayFromZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.amount << " x " << c.numerator << "/" << c.denominator);
        const ExactRatio factor = roundingRatio(c.numerator, c.denominator);
        const auto result =
            MoneyRounding::roundByExactRatio(moneyTypes(), factor, usdAmount(c.amount));
        ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
        const RationalRoundingTrace& trace = result->trace();
        EXPECT_EQ(result->rounded(), usdAmount(c.rounded));
        EXPECT_EQ(trace.exactProductNumerator(), base::BigInteger(c.amount) * c.numerator);
        EXPECT_EQ(trace.denominator(), c.denominator);
        EXPECT_EQ(trace.signedRemainder(), c.remainder);
        EXPECT_EQ(trace.roundingIncrement(), c.increment);
        EXPECT_EQ(trace.roundingDirection(), c.direction);
        // The trace derives the rounded amount again: Q x D + R = P and Q + increment = rounded.
        EXPECT_EQ(trace.truncatedQuotient() * trace.denominator() + trace.signedRemainder(),
                  trace.exactProductNumerator());
        EXPECT_EQ(trace.truncatedQuotient() + trace.roundingIncrement(),
                  result->rounded().bigMinorUnits());
    }
}

TEST(MoneyRoundingTest, BoundedFactorSplitsIntoSelectedAndRemainder) {
    struct Case {
        std::int64_t amount;
        long numerator;
        long denominator;
        std::int64_t rounded;
        std::int64_t remainder;
    };
    const Case cases[] = {
        {1001, 1, 2, 501, 500},
        {-1001, 1, 2, -501, -500},
        {1000, 0, 1, 0, 1000},
        {1000, 1, 1, 1000, 0},
        {INT64_MIN, 1, 1, INT64_MIN, 0},
        {INT64_MIN, 1, 3, -3074457345618258603, -6148914691236517205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const auto result = MoneyRounding::multiplyByBoundedFactor(
            moneyTypes(), roundingRatio(c.numerator, c.denominator), usdAmount(c.amount));
        ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
        EXPECT_EQ(result->rounded().rounded(), usdAmount(c.rounded));
        EXPECT_EQ(result->nonSelectedRemainder(), usdAmount(c.remainder));
        EXPECT_EQ(result->rounded().rounded().add(result->nonSelectedRemainder()).value(),
                  usdAmount(c.amount));
    }
}

TEST(MoneyRoundingTest, Refusals) {
    const auto failure = [](FinanceKernelFailureCode code, const char* operation) {
        return FinanceKernelFailure(code, QString::fromLatin1(operation));
    };
    const CalculationVersion& apportionment = CalculationVersionRegistry::apportionment();
    const auto otherTag = CalculationVersion::parse(u"money-types", u"money-types-v2").value();

    EXPECT_EQ(
        MoneyRounding::roundByExactRatio(apportionment, roundingRatio(1, 2), usdAmount(1)).error(),
        failure(FinanceKernelFailureCode::calculationVersionMismatch, "money_round_exact_ratio"));
    EXPECT_EQ(
        MoneyRounding::multiplyByBoundedFactor(apportionment, roundingRatio(1, 2), usdAmount(1))
            .error(),
        failure(FinanceKernelFailureCode::calculationVersionMismatch,
                "money_round_bounded_factor"));
    EXPECT_EQ(
        MoneyRounding::multiplyByBoundedFactor(otherTag, roundingRatio(1, 2), usdAmount(1)).error(),
        failure(FinanceKernelFailureCode::calculationVersionMismatch,
                "money_round_bounded_factor"));
    for (const ExactRatio& outside : {roundingRatio(3, 2), roundingRatio(-1, 2)}) {
        EXPECT_EQ(
            MoneyRounding::multiplyByBoundedFactor(moneyTypes(), outside, usdAmount(10)).error(),
            failure(FinanceKernelFailureCode::ratioOutOfRange, "money_round_bounded_factor"));
    }
    for (const ExactRatio& factor : {roundingRatio(2, 1), roundingRatio(3, 2)}) {
        EXPECT_EQ(
            MoneyRounding::roundByExactRatio(moneyTypes(), factor, usdAmount(INT64_MAX)).error(),
            failure(FinanceKernelFailureCode::overflow, "money_round_exact_ratio"));
    }
    EXPECT_EQ(
        MoneyRounding::roundByExactRatio(moneyTypes(), roundingRatio(-1, 1), usdAmount(INT64_MIN))
            .error(),
        failure(FinanceKernelFailureCode::overflow, "money_round_exact_ratio"));
}

TEST(MoneyRoundingTest, JsonAndTextForms) {
    const auto bounded =
        MoneyRounding::multiplyByBoundedFactor(moneyTypes(), roundingRatio(2, 3), usdAmount(-7))
            .value();
    const QByteArray source = R"("source":{"minor_units":"-7","currency_code":"USD"})";
    const QByteArray factor = R"("factor":{"numerator":"2","denominator":"3"})";
    const QByteArray rounded = R"("rounded":{"minor_units":"-5","currency_code":"USD"})";
    const QByteArray trace =
        R"("trace":{"exact_product_numerator":"-14","denominator":"3","truncated_quotient":"-4","signed_remainder":"-2","rounding_increment":"-1","rounding_direction":"away_from_zero"})";
    const QByteArray version =
        R"("calculation_version":{"calculation_id":"money-types","version":"1.0.0","result_tag":"money-types-v1"})";
    EXPECT_EQ(compact(bounded.rounded().toJson()),
              "{" + source + "," + factor + "," + rounded + "," + trace + "," + version + "}");
    EXPECT_EQ(compact(bounded.toJson()),
              "{" + source + "," + factor + "," + rounded +
                  R"(,"non_selected_remainder":{"minor_units":"-2","currency_code":"USD"},)" +
                  trace + "," + version + "}");
    EXPECT_EQ(bounded.rounded().toString(),
              QStringLiteral("RoundedMoneyResult(currencyCode: USD)"));
    EXPECT_EQ(bounded.toString(), QStringLiteral("BoundedMoneyRoundingResult(currencyCode: USD)"));
}
