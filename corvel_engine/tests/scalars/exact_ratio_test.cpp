#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/scalars/area_value.h"
#include "corvel_engine/scalars/parsed_percentage.h"
#include "corvel_engine/tests/compact_json.h"

#include <gtest/gtest.h>

#include <climits>

using namespace corvel;
using namespace corvel::engine;

namespace {

ExactRatio textRatio(const char* numerator, const char* denominator) {
    return ExactRatio::create(base::BigInteger(numerator), base::BigInteger(denominator)).value();
}

using corvel::engine::fixtures::compact;

template <class T>
void expectRejected(const ScalarResult<T>& result, ScalarFailureCode code, const char* operation,
                    const QMap<QString, QString>& context = {}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), code) << result.error().toString().toStdString();
    EXPECT_EQ(result.error().operation(), QString::fromLatin1(operation));
    EXPECT_EQ(result.error().safeContext(), context);
}

}  // namespace

TEST(ExactRatioTest, CreationReducesAndRefusesBadDenominators) {
    EXPECT_EQ(textRatio("0", "5"), ExactRatio::zero());
    EXPECT_EQ(textRatio("-6", "4").toString(), QStringLiteral("-3/2"));
    EXPECT_EQ(textRatio("2", "4"), textRatio("1", "2"));
    EXPECT_EQ(textRatio("2", "4").toString(), QStringLiteral("1/2"));
    EXPECT_EQ(textRatio("7", "7"), ExactRatio::one());
    const char* huge = "340282366920938463463374607431768211456";  // 2^128
    EXPECT_EQ(textRatio(huge, "340282366920938463463374607431768211457").numerator(),
              base::BigInteger(huge));
    expectRejected(ExactRatio::create(1, 0), ScalarFailureCode::denominatorZero,
                   "exact_ratio_create");
    // The denominator is tested before the numerator matters.
    expectRejected(ExactRatio::create(0, -5), ScalarFailureCode::negativeDenominator,
                   "exact_ratio_create");
    expectRejected(ExactRatio::create(6, -4), ScalarFailureCode::negativeDenominator,
                   "exact_ratio_create");
}

TEST(ExactRatioTest, ArithmeticIsExact) {
    EXPECT_EQ(textRatio("2", "3").multiply(textRatio("-3", "4")), textRatio("-1", "2"));
    EXPECT_EQ(textRatio("1", "2").subtract(textRatio("1", "3")), textRatio("1", "6"));
    EXPECT_EQ(textRatio("1", "3").subtract(textRatio("1", "3")), ExactRatio::zero());
    EXPECT_EQ(textRatio("1", "2").divide(textRatio("-3", "4")).value(), textRatio("-2", "3"));
    EXPECT_EQ(textRatio("-1", "2").divide(textRatio("-1", "4")).value(), textRatio("2", "1"));
    expectRejected(textRatio("1", "2").divide(ExactRatio::zero()),
                   ScalarFailureCode::denominatorZero, "exact_ratio_divide");

    EXPECT_EQ(textRatio("1", "3").compareTo(textRatio("2", "6")), 0);
    EXPECT_LT(textRatio("1", "3").compareTo(textRatio("34", "100")), 0);
    EXPECT_GT(textRatio("-1", "3").compareTo(textRatio("-1", "2")), 0);
}

TEST(ExactRatioTest, UnitInterval) {
    EXPECT_TRUE(ExactRatio::zero().requireUnitInterval().has_value());
    EXPECT_TRUE(ExactRatio::one().requireUnitInterval().has_value());
    expectRejected(textRatio("-1", "100").requireUnitInterval(), ScalarFailureCode::ratioOutOfRange,
                   "exact_ratio_unit_interval");
    expectRejected(textRatio("101", "100").requireUnitInterval(),
                   ScalarFailureCode::ratioOutOfRange, "exact_ratio_unit_interval");
}

TEST(ExactRatioTest, JsonForm) {
    using base::JsonObject;
    using base::JsonValue;
    const auto json = [](JsonValue n, JsonValue d) {
        return JsonObject{{QStringLiteral("numerator"), std::move(n)},
                          {QStringLiteral("denominator"), std::move(d)}};
    };
    EXPECT_EQ(compact(textRatio("-3", "8").toJson()), R"({"numerator":"-3","denominator":"8"})");
    EXPECT_EQ(ExactRatio::fromJson(json("-0", "1")).value(), ExactRatio::zero());
    EXPECT_EQ(ExactRatio::fromJson(json("2", "4")).value(), textRatio("1", "2"));
    const ExactRatio big = textRatio("-123456789012345678901234567890", "7");
    EXPECT_EQ(ExactRatio::fromJson(big.toJson()).value(), big);
    for (const JsonObject& bad : {json("1", "-4"), json(1, 2), json("1", "+4"), json("1.0", "2"),
                                  json("", "1"), JsonObject{{QStringLiteral("numerator"), "1"}}}) {
        expectRejected(ExactRatio::fromJson(bad), ScalarFailureCode::malformedInput,
                       "exact_ratio_deserialize");
    }
    expectRejected(ExactRatio::fromJson(json("1", "0")), ScalarFailureCode::denominatorZero,
                   "exact_ratio_create");
}

TEST(ParsedPercentageTest, ReadsPercentagesAsExactFractionsOfOne) {
    struct Case {
        const char* text;
        const char* numerator;  // nullptr: refused
        const char* denominator;
        int places;
        ScalarFailureCode code;
        const char* operation;
    };
    const Case cases[] = {
        {"12.5 %", "1", "8", 1, {}, nullptr},
        {"  50 %  ", "1", "2", 0, {}, nullptr},
        {"100", "1", "1", 0, {}, nullptr},
        {"0", "0", "1", 0, {}, nullptr},
        {"0.000001", "1", "100000000", 6, {}, nullptr},
        {"12.123456%", "757716", "6250000", 6, {}, nullptr},
        {"33.3333333", nullptr, nullptr, 0, ScalarFailureCode::unsupportedPrecision,
         "percentage_parse"},
        {"%", nullptr, nullptr, 0, ScalarFailureCode::malformedInput, "percentage_parse"},
        {"5%%", nullptr, nullptr, 0, ScalarFailureCode::malformedInput, "percentage_parse"},
        {"100.5", nullptr, nullptr, 0, ScalarFailureCode::ratioOutOfRange,
         "exact_ratio_unit_interval"},
        {"-1", nullptr, nullptr, 0, ScalarFailureCode::ratioOutOfRange,
         "exact_ratio_unit_interval"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = ParsedPercentage::parse(QString::fromLatin1(c.text));
        if (c.numerator) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->ratio(), textRatio(c.numerator, c.denominator));
            EXPECT_EQ(result->originalText(), QString::fromLatin1(c.text));
            EXPECT_EQ(result->percentageDecimalPlaces(), c.places);
        } else {
            expectRejected(result, c.code, c.operation);
        }
    }
    EXPECT_EQ(
        compact(ParsedPercentage::parse(QStringLiteral("12.5%"))->toJson()),
        R"({"ratio":{"numerator":"1","denominator":"8"},"original_text":"12.5%","percentage_decimal_places":1})");
}

TEST(ParsedPercentageTest, FromRatio) {
    const ParsedPercentage derived = ParsedPercentage::fromRatio(textRatio("3", "8")).value();
    EXPECT_EQ(derived.originalText(), QStringLiteral("derived 3:8"));
    EXPECT_EQ(derived.percentageDecimalPlaces(), 0);
    expectRejected(ParsedPercentage::fromRatio(textRatio("3", "2")),
                   ScalarFailureCode::ratioOutOfRange, "exact_ratio_unit_interval");
}

TEST(AreaValueTest, ParsesAreasExactlyOrRefuses) {
    struct Case {
        const char* text;
        AreaUnit unit;
        std::int64_t value;  // -1: refused
        ScalarFailureCode code;
    };
    const Case cases[] = {
        {"0", AreaUnit::squareMetre, 0, {}},
        {"1", AreaUnit::squareFoot, 9290304, {}},
        {"12.5", AreaUnit::squareMetre, 1250000000, {}},
        {"1.00000001", AreaUnit::squareMetre, 100000001, {}},
        {"1,250.5", AreaUnit::squareMetre, 125050000000, {}},
        {"100.25", AreaUnit::squareFoot, 931352976, {}},
        {"100.125", AreaUnit::squareFoot, 930191688, {}},
        {"100.015625", AreaUnit::squareFoot, 929175561, {}},
        {"1.000000001", AreaUnit::squareMetre, -1, ScalarFailureCode::unrepresentableArea},
        {"100.1", AreaUnit::squareFoot, -1, ScalarFailureCode::unrepresentableArea},
        {"-1", AreaUnit::squareMetre, -1, ScalarFailureCode::rentalAreaOutOfRange},
        {"abc", AreaUnit::squareMetre, -1, ScalarFailureCode::malformedInput},
        {"92233720368.54775808", AreaUnit::squareMetre, -1, ScalarFailureCode::overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = AreaValue::parse(QString::fromLatin1(c.text), c.unit);
        if (c.value >= 0) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->squareMetreE8(), c.value);
            EXPECT_EQ(result->displayUnit(), c.unit);
            EXPECT_EQ(result->originalInput(), QString::fromLatin1(c.text));
        } else if (c.code == ScalarFailureCode::unrepresentableArea) {
            expectRejected(result, c.code, "area_parse",
                           {{QStringLiteral("area_unit"), base::enumText(c.unit)}});
        } else {
            expectRejected(result, c.code, "area_parse");
        }
    }
}

TEST(AreaValueTest, CreationEqualityAndJson) {
    expectRejected(AreaValue::fromSquareMetreE8(-1, AreaUnit::squareMetre, QStringLiteral("-")),
                   ScalarFailureCode::rentalAreaOutOfRange, "area_create");
    expectRejected(
        AreaValue::fromSquareMetreE8(base::BigInteger("9223372036854775808"), AreaUnit::squareMetre,
                                     QStringLiteral("x"), QStringLiteral("profile_step")),
        ScalarFailureCode::overflow, "profile_step");

    const AreaValue ten = AreaValue::parse(QStringLiteral("10"), AreaUnit::squareMetre).value();
    const AreaValue tenPointZero =
        AreaValue::parse(QStringLiteral("10.0"), AreaUnit::squareMetre).value();
    EXPECT_EQ(ten.squareMetreE8(), tenPointZero.squareMetreE8());
    EXPECT_NE(ten, tenPointZero);
    EXPECT_EQ(ten, AreaValue::parse(QStringLiteral("10"), AreaUnit::squareMetre).value());
    EXPECT_EQ(compact(AreaValue::parse(QStringLiteral("1"), AreaUnit::squareFoot)->toJson()),
              R"({"square_metre_e8":"9290304","display_unit":"square_foot","original_input":"1"})");
    EXPECT_EQ(symbol(AreaUnit::squareMetre), QStringLiteral("m²"));
    EXPECT_EQ(symbol(AreaUnit::squareFoot), QStringLiteral("ft²"));
}
