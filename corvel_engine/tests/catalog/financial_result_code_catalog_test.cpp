#include "corvel_engine/catalog/financial_result_code_catalog.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::engine {
namespace {

TEST(FinancialResultCodeCatalogTest, LookupIsExactAndCaseSensitive) {
    const FinanceContractResult<FinancialQualityCode> complete =
        FinancialResultCodeCatalog::lookup(u"complete");
    ASSERT_TRUE(complete.has_value());
    EXPECT_EQ(complete->severity(), FinancialResultSeverity::info);
    EXPECT_TRUE(complete->numericValueAllowed());
    EXPECT_FALSE(FinancialResultCodeCatalog::lookup(u"unavailable")->numericValueAllowed());

    for (const char16_t* code : {u"Complete", u"", u"complete ", u"overflows"}) {
        EXPECT_EQ(FinancialResultCodeCatalog::lookup(code).error(),
                  FinanceContractFailure(FinanceContractFailureCode::unknownQualityCode,
                                         "financial_quality_code_lookup"));
    }
}

TEST(FinancialResultCodeCatalogTest, JsonFormHasKeysInOrder) {
    EXPECT_EQ(base::writeCompactJson(
                  base::JsonValue(FinancialResultCodeCatalog::lookup(u"nightly_mixed")->toJson())),
              QByteArray(R"({"code":"nightly_mixed","severity":"warning",)"
                         R"("numeric_value_allowed":true,)"
                         R"("label_key":"finance.quality.nightly_mixed.label",)"
                         R"("help_key":"finance.quality.nightly_mixed.help"})"));
}

TEST(FinancialResultCodeCatalogTest, HoldsTwentySixDistinctCodesWithTheirValueRules) {
    const QList<FinancialQualityCode>& all = FinancialResultCodeCatalog::all();
    ASSERT_EQ(all.size(), 26);
    QSet<QString> codes;
    QStringList withoutValue;
    QStringList errors;
    for (const FinancialQualityCode& code : all) {
        codes.insert(code.code());
        EXPECT_EQ(FinancialResultCodeCatalog::lookup(code.code()).value(), code);
        if (!code.numericValueAllowed()) {
            withoutValue.append(code.code());
        }
        if (code.severity() == FinancialResultSeverity::error) {
            errors.append(code.code());
        }
    }
    EXPECT_EQ(codes.size(), 26);
    EXPECT_EQ(all.front().code(), QStringLiteral("complete"));
    EXPECT_EQ(all.back().code(), QStringLiteral("pricing_signal_insufficient_data"));
    EXPECT_EQ(withoutValue,
              (QStringList{"unavailable", "not_applicable", "missing_booked_nights",
                           "missing_accommodation_component", "mixed_currency", "overflow",
                           "profile_gap_or_boundary", "nightly_incomplete",
                           "pricing_signal_insufficient_data"}));
    EXPECT_EQ(errors, (QStringList{"mixed_currency", "overflow"}));
}

}  // namespace
}  // namespace corvel::engine
