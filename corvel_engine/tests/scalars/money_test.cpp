#include "corvel_engine/scalars/money.h"
#include "corvel_engine/scalars/currency_metadata_catalog.h"
#include "corvel_engine/scalars/exact_decimal_text.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/tests/compact_json.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace corvel;
using namespace corvel::engine;

namespace {

CurrencyCode parsedCurrency(const char* code) {
    return CurrencyCode::parse(QString::fromLatin1(code)).value();
}

Money moneyOf(const char* code, std::int64_t minorUnits) {
    return Money::fromMinorUnits(parsedCurrency(code), minorUnits).value();
}

using corvel::engine::fixtures::compact;

template <class T>
void expectScalarRejected(const ScalarResult<T>& result, ScalarFailureCode code,
                          const char* operation, const QMap<QString, QString>& context = {}) {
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
        expectScalarRejected(CurrencyCode::parse(QString::fromUtf8(text)),
                             ScalarFailureCode::invalidCurrencyCode, "currency_code_parse");
    }
    expectScalarRejected(CurrencyCode::parse(QStringLiteral("ABC")),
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
            CurrencyMetadataCatalog::lookup(parsedCurrency(qPrintable(code)));
        ASSERT_TRUE(metadata.has_value());
        int digits = 2;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.value().contains(code)) {
                digits = it.key();
            }
        }
        EXPECT_EQ(metadata->minorDigits(), digits) << code.toStdString();
    }
    EXPECT_EQ(compact(CurrencyMetadataCatalog::lookup(parsedCurrency("KWD"))->toJson()),
              R"({"currency_code":"KWD","minor_digits":3})");
    EXPECT_LT(parsedCurrency("EUR"), parsedCurrency("USD"));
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
            expectScalarRejected(result, c.code, "caller_op");
        }
    }
    const QString longest = QString(128, QLatin1Char('1'));
    EXPECT_TRUE(ExactDecimalText::parse(longest, QStringLiteral("op")).has_value());
    expectScalarRejected(ExactDecimalText::parse(longest + QLatin1Char('1'), QStringLiteral("op")),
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
            Money::parseMajorUnits(QString::fromLatin1(c.text), parsedCurrency(c.currency));
        if (c.minorUnits) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, moneyOf(c.currency, *c.minorUnits));
        } else {
            expectScalarRejected(result, c.code, "money_major_unit_parse");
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
    EXPECT_EQ(Money::fromJson(json("007", "USD")).value(), moneyOf("USD", 7));
    EXPECT_EQ(Money::fromJson(json("-9223372036854775808", "USD")).value(),
              moneyOf("USD", INT64_MIN));
    JsonObject extra = json("5", "EUR");
    extra.insert(QStringLiteral("note"), true);
    EXPECT_EQ(Money::fromJson(extra).value(), moneyOf("EUR", 5));

    expectScalarRejected(Money::fromJson(json("9223372036854775808", "USD")),
                         ScalarFailureCode::overflow, "money_deserialize");
    for (const JsonValue& bad : {JsonValue(100), JsonValue("+100"), JsonValue(" 1"), JsonValue(""),
                                 JsonValue("-"), JsonValue("1.0"), JsonValue()}) {
        expectScalarRejected(Money::fromJson(json(bad, "USD")), ScalarFailureCode::malformedInput,
                             "money_deserialize");
    }
    // The amount is checked before the currency is looked at.
    expectScalarRejected(Money::fromJson(json(100, "usd")), ScalarFailureCode::malformedInput,
                         "money_deserialize");
    expectScalarRejected(Money::fromJson(JsonObject{{QStringLiteral("minor_units"), "1"}}),
                         ScalarFailureCode::malformedInput, "money_deserialize");
    expectScalarRejected(Money::fromJson(json("1", "usd")), ScalarFailureCode::invalidCurrencyCode,
                         "currency_code_parse");

    const Money original = moneyOf("BHD", -123456789);
    EXPECT_EQ(compact(original.toJson()), R"({"minor_units":"-123456789","currency_code":"BHD"})");
    EXPECT_EQ(Money::fromJson(original.toJson()).value(), original);
}

TEST(MoneyTest, ArithmeticIsExactAndRefusesOverflowAndMixedCurrencies) {
    EXPECT_EQ(moneyOf("USD", 5).add(moneyOf("USD", -7)).value(), moneyOf("USD", -2));
    EXPECT_EQ(moneyOf("USD", INT64_MIN).subtract(moneyOf("USD", -1)).value(),
              moneyOf("USD", INT64_MIN + 1));
    EXPECT_EQ(moneyOf("USD", INT64_MAX).negate().value(), moneyOf("USD", -INT64_MAX));

    const QMap<QString, QString> usdEur{{QStringLiteral("left_currency"), QStringLiteral("USD")},
                                        {QStringLiteral("right_currency"), QStringLiteral("EUR")}};
    expectScalarRejected(moneyOf("USD", 0).add(moneyOf("EUR", 0)),
                         ScalarFailureCode::currencyMismatch, "money_add", usdEur);
    expectScalarRejected(moneyOf("USD", 1).subtract(moneyOf("EUR", 1)),
                         ScalarFailureCode::currencyMismatch, "money_subtract", usdEur);
    expectScalarRejected(moneyOf("USD", INT64_MAX).add(moneyOf("USD", 1)),
                         ScalarFailureCode::overflow, "money_add");
    expectScalarRejected(moneyOf("USD", INT64_MIN).subtract(moneyOf("USD", 1)),
                         ScalarFailureCode::overflow, "money_subtract");
    expectScalarRejected(moneyOf("USD", INT64_MIN).negate(), ScalarFailureCode::overflow,
                         "money_negate");
    expectScalarRejected(
        Money::fromBigIntMinorUnits(parsedCurrency("USD"), ScalarBounds::signed64Minimum() - 1),
        ScalarFailureCode::overflow, "money_create");
    expectScalarRejected(
        ScalarBounds::toSigned64(ScalarBounds::signed64Maximum() + 1, QStringLiteral("my_step")),
        ScalarFailureCode::overflow, "my_step");
}

TEST(MoneyTest, EqualityNeedsAmountAndCurrency) {
    EXPECT_NE(moneyOf("EUR", 100), moneyOf("USD", 100));
    EXPECT_NE(moneyOf("USD", 100), moneyOf("USD", 101));
    EXPECT_EQ(qHash(moneyOf("USD", 100)), qHash(moneyOf("USD", 100)));
    EXPECT_EQ(moneyOf("USD", 123456).toString(), QStringLiteral("Money(currencyCode: USD)"));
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
        EXPECT_EQ(moneyOf(c.currency, c.minorUnits).format(c.grouping),
                  QString::fromLatin1(c.text));
    }
}

TEST(ScalarFailureTest, JsonAndTextForms) {
    const auto failure = moneyOf("USD", 1).add(moneyOf("EUR", 1)).error();
    EXPECT_EQ(
        compact(failure.toJson()),
        R"({"code":"currency_mismatch","operation":"money_add","safe_context":{"left_currency":"USD","right_currency":"EUR"}})");
    EXPECT_EQ(failure.toString(),
              QStringLiteral("ScalarFailure(code: currency_mismatch, operation: money_add)"));
}
