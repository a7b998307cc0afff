#include "corvel_engine/scalars/money.h"
#include "corvel_engine/scalars/currency_metadata_catalog.h"
#include "corvel_engine/scalars/exact_decimal_text.h"
#include "corvel_engine/scalars/scalar_bounds.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace corvel;
using namespace corvel::engine;

namespace {

CurrencyCode currency(const char* code) {
    return CurrencyCode::parse(QString::fromLatin1(code)).value();
}

Money money(const char* code, std::int64_t minorUnits) {
    return Money::fromMinorUnits(currency(code), minorUnits).value();
}

QByteArray compact(const base::JsonObject& object) {
    return base::writeCompactJson(base::JsonValue(object));
}

template <class T>
void expectRejected(const ScalarResult<T>& result, ScalarFailureCode code, const char* operation,
                    const QMap<QString, QString>& context = {}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), code) << result.error().toString().toStdString();
    EXPECT_EQ(result.error().operation(), QString::fromLatin1(operation));
    EXPECT_EQ(result.error().safeContext(), context);
}

}  // namespace

TEST(CurrencyCodeTest, ParsesOnlyCatalogedThreeLetterCodes) {
    EXPECT_EQ(CurrencyCode::parse(QStringLiteral("USD"))->text(), QStringLiteral("USD"));
    for (const char* text : {"usd", "US", "USDD", " USD", "", "ÜSD"}) {
        SCOPED_TRACE(text);
        expectRejected(CurrencyCode::parse(QString::fromUtf8(text)),
                       ScalarFailureCode::invalidCurrencyCode, "currency_code_parse");
    }
    expectRejected(CurrencyCode::parse(QStringLiteral("ABC")),
                   ScalarFailureCode::missingCurrencyMetadata, "currency_code_parse",
                   {{QStringLiteral("currency_code"), QStringLiteral("ABC")}});
}

TEST(CurrencyCodeTest, CatalogHolds43CurrenciesWithTheirMinorDigits) {
    const QList<QString> codes = CurrencyMetadataCatalog::codes();
    EXPECT_EQ(codes.size(), 43);
    const QMap<int, QList<QString>> expected{
        {0, {"CLP", "ISK", "JPY", "KRW", "VND", "XAF", "XOF", "XPF"}},
        {3, {"BHD", "JOD", "KWD", "OMR", "TND"}},
    };
    for (const QString& code : codes) {
        const ScalarResult<CurrencyMetadata> metadata =
            CurrencyMetadataCatalog::lookup(currency(qPrintable(code)));
        ASSERT_TRUE(metadata.has_value());
        int digits = 2;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.value().contains(code)) {
                digits = it.key();
            }
        }
        EXPECT_EQ(metadata->minorDigits(), digits) << code.toStdString();
    }
    EXPECT_EQ(compact(CurrencyMetadataCatalog::lookup(currency("KWD"))->toJson()),
              R"({"currency_code":"KWD","minor_digits":3})");
    EXPECT_LT(currency("EUR"), currency("USD"));
}

TEST(ExactDecimalTextTest, ReadsTypedDecimalsWithoutLoss) {
    struct Case {
        const char* text;
        std::optional<int> limit;
        const char* digits;  // nullptr: refused
        int scale;
        ScalarFailureCode code;
    };
    const Case cases[] = {
        {"12.50", std::nullopt, "1250", 2, {}},
        {" 1,000.25 ", std::nullopt, "100025", 2, {}},
        {"1,234,567", std::nullopt, "1234567", 0, {}},
        {".5", std::nullopt, "5", 1, {}},
        {"5.", std::nullopt, "5", 0, {}},
        {"-0", std::nullopt, "0", 0, {}},
        {"+7", std::nullopt, "7", 0, {}},
        {"-0.001", 3, "-1", 3, {}},
        {"\u00a012\u3000", std::nullopt, "12", 0, {}},
        {"99999999999999999999999", std::nullopt, "99999999999999999999999", 0, {}},
        {"1.2.3", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {".", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"-", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"   ", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"12,34", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"1,2345", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {",123", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"1234,567", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"--1", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"1e5", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"1.5x", std::nullopt, nullptr, 0, ScalarFailureCode::malformedInput},
        {"\u0661", std::nullopt, nullptr, 0,
         ScalarFailureCode::malformedInput},  // Arabic-Indic one
        {"1.abc", 2, nullptr, 0, ScalarFailureCode::unsupportedPrecision},
        {"1.234", 2, nullptr, 0, ScalarFailureCode::unsupportedPrecision},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = ExactDecimalText::parse(QString::fromUtf8(c.text),
                                                    QStringLiteral("caller_op"), c.limit);
        if (c.digits) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->digits(), base::BigInteger(c.digits));
            EXPECT_EQ(result->scale(), c.scale);
        } else {
            expectRejected(result, c.code, "caller_op");
        }
    }
    const QString longest = QString(128, QLatin1Char('1'));
    EXPECT_TRUE(ExactDecimalText::parse(longest, QStringLiteral("op")).has_value());
    expectRejected(ExactDecimalText::parse(longest + QLatin1Char('1'), QStringLiteral("op")),
                   ScalarFailureCode::malformedInput, "op");
}

TEST(MoneyTest, ParsesMajorUnitsByTheCurrencysMinorDigits) {
    struct Case {
        const char* text;
        const char* currency;
        std::optional<std::int64_t> minorUnits;
        ScalarFailureCode code;
    };
    const Case cases[] = {
        {"1,234.5", "USD", 123450, {}},
        {"-0.01", "USD", -1, {}},
        {"+5", "USD", 500, {}},
        {"0.10", "USD", 10, {}},
        {"1.5", "KWD", 1500, {}},
        {"1,234,567", "JPY", 1234567, {}},
        {"-92233720368547758.08", "USD", INT64_MIN, {}},
        {"92233720368547758.07", "USD", INT64_MAX, {}},
        {"1.234", "USD", std::nullopt, ScalarFailureCode::unsupportedPrecision},
        {"0.100", "USD", std::nullopt, ScalarFailureCode::unsupportedPrecision},
        {"12.5", "JPY", std::nullopt, ScalarFailureCode::unsupportedPrecision},
        {"12 USD", "USD", std::nullopt, ScalarFailureCode::malformedInput},
        {"92233720368547758.08", "USD", std::nullopt, ScalarFailureCode::overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result =
            Money::parseMajorUnits(QString::fromLatin1(c.text), currency(c.currency));
        if (c.minorUnits) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, money(c.currency, *c.minorUnits));
        } else {
            expectRejected(result, c.code, "money_major_unit_parse");
        }
    }
}

TEST(MoneyTest, ReadsItsJsonFormStrictly) {
    using base::JsonObject;
    using base::JsonValue;
    const auto json = [](JsonValue minor, JsonValue code) {
        return JsonObject{{QStringLiteral("minor_units"), std::move(minor)},
                          {QStringLiteral("currency_code"), std::move(code)}};
    };
    EXPECT_EQ(Money::fromJson(json("007", "USD")).value(), money("USD", 7));
    EXPECT_EQ(Money::fromJson(json("-9223372036854775808", "USD")).value(),
              money("USD", INT64_MIN));
    JsonObject extra = json("5", "EUR");
    extra.insert(QStringLiteral("note"), true);
    EXPECT_EQ(Money::fromJson(extra).value(), money("EUR", 5));

    expectRejected(Money::fromJson(json("9223372036854775808", "USD")), ScalarFailureCode::overflow,
                   "money_deserialize");
    for (const JsonValue& bad : {JsonValue(100), JsonValue("+100"), JsonValue(" 1"), JsonValue(""),
                                 JsonValue("-"), JsonValue("1.0"), JsonValue()}) {
        expectRejected(Money::fromJson(json(bad, "USD")), ScalarFailureCode::malformedInput,
                       "money_deserialize");
    }
    // The amount is checked before the currency is looked at.
    expectRejected(Money::fromJson(json(100, "usd")), ScalarFailureCode::malformedInput,
                   "money_deserialize");
    expectRejected(Money::fromJson(JsonObject{{QStringLiteral("minor_units"), "1"}}),
                   ScalarFailureCode::malformedInput, "money_deserialize");
    expectRejected(Money::fromJson(json("1", "usd")), ScalarFailureCode::invalidCurrencyCode,
                   "currency_code_parse");

    const Money original = money("BHD", -123456789);
    EXPECT_EQ(compact(original.toJson()), R"({"minor_units":"-123456789","currency_code":"BHD"})");
    EXPECT_EQ(Money::fromJson(original.toJson()).value(), original);
}

TEST(MoneyTest, ArithmeticIsExactAndRefusesOverflowAndMixedCurrencies) {
    EXPECT_EQ(money("USD", 5).add(money("USD", -7)).value(), money("USD", -2));
    EXPECT_EQ(money("USD", INT64_MIN).subtract(money("USD", -1)).value(),
              money("USD", INT64_MIN + 1));
    EXPECT_EQ(money("USD", INT64_MAX).negate().value(), money("USD", -INT64_MAX));

    const QMap<QString, QString> usdEur{{QStringLiteral("left_currency"), QStringLiteral("USD")},
                                        {QStringLiteral("right_currency"), QStringLiteral("EUR")}};
    expectRejected(money("USD", 0).add(money("EUR", 0)), ScalarFailureCode::currencyMismatch,
                   "money_add", usdEur);
    expectRejected(money("USD", 1).subtract(money("EUR", 1)), ScalarFailureCode::currencyMismatch,
                   "money_subtract", usdEur);
    expectRejected(money("USD", INT64_MAX).add(money("USD", 1)), ScalarFailureCode::overflow,
                   "money_add");
    expectRejected(money("USD", INT64_MIN).subtract(money("USD", 1)), ScalarFailureCode::overflow,
                   "money_subtract");
    expectRejected(money("USD", INT64_MIN).negate(), ScalarFailureCode::overflow, "money_negate");
    expectRejected(
        Money::fromBigIntMinorUnits(currency("USD"), ScalarBounds::signed64Minimum() - 1),
        ScalarFailureCode::overflow, "money_create");
    expectRejected(
        ScalarBounds::toSigned64(ScalarBounds::signed64Maximum() + 1, QStringLiteral("my_step")),
        ScalarFailureCode::overflow, "my_step");
}

TEST(MoneyTest, EqualityNeedsAmountAndCurrency) {
    EXPECT_NE(money("EUR", 100), money("USD", 100));
    EXPECT_NE(money("USD", 100), money("USD", 101));
    EXPECT_EQ(qHash(money("USD", 100)), qHash(money("USD", 100)));
    EXPECT_EQ(money("USD", 123456).toString(), QStringLiteral("Money(currencyCode: USD)"));
}

TEST(MoneyTest, FormatsForDisplay) {
    struct Case {
        const char* currency;
        std::int64_t minorUnits;
        bool grouping;
        const char* text;
    };
    const Case cases[] = {
        {"USD", -123456, true, "USD -1,234.56"},
        {"USD", 0, true, "USD 0.00"},
        {"USD", 5, true, "USD 0.05"},
        {"USD", -5, true, "USD -0.05"},
        {"JPY", 1234567, true, "JPY 1,234,567"},
        {"JPY", -12, true, "JPY -12"},
        {"BHD", 5, true, "BHD 0.005"},
        {"USD", 123456, false, "USD 1234.56"},
        {"USD", 12345678, true, "USD 123,456.78"},
        {"USD", INT64_MIN, true, "USD -92,233,720,368,547,758.08"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(money(c.currency, c.minorUnits).format(c.grouping), QString::fromLatin1(c.text));
    }
}

TEST(ScalarFailureTest, JsonAndTextForms) {
    const auto failure = money("USD", 1).add(money("EUR", 1)).error();
    EXPECT_EQ(
        compact(failure.toJson()),
        R"({"code":"currency_mismatch","operation":"money_add","safe_context":{"left_currency":"USD","right_currency":"EUR"}})");
    EXPECT_EQ(failure.toString(),
              QStringLiteral("ScalarFailure(code: currency_mismatch, operation: money_add)"));
}
