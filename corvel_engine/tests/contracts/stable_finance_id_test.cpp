#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/contracts/financial_assumption.h"
#include "corvel_engine/tests/compact_json.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using corvel::engine::fixtures::compact;

TEST(StableFinanceIdTest, AcceptsOneTo128AsciiCharactersStartingWithALetterOrDigit) {
    const QString accepted[] = {"a", "9", "a:b.c-d_E9", QString(128, QLatin1Char('x')),
                                "Z" + QString(127, QLatin1Char('-'))};
    for (const QString& id : accepted) {
        EXPECT_TRUE(isStableFinanceId(id)) << id.toStdString();
    }
    const QString refused[] = {
        "",
        QString(129, QLatin1Char('x')),
        "_a",
        ".a",
        ":a",
        "-a",
        "a b",
        " a",
        "a\n",
        "a\tb",
        QString::fromUtf8("caf\u00e9"),
        QString::fromUtf8("\u0661"),
        "a/b",
        "a+b",
    };
    for (const QString& id : refused) {
        EXPECT_FALSE(isStableFinanceId(id)) << id.toStdString();
    }
}

TEST(StableFinanceIdTest, MessageKeysAreDottedLowerCaseSegments) {
    for (const char* key : {"finance.metric.x", "finance.metric.gross_revenue.label", "a.b",
                            "finance.core_metrics.warning.partial_period", "x9.0_"}) {
        EXPECT_TRUE(isStableMessageKey(QString::fromLatin1(key))) << key;
    }
    for (const char* key :
         {"finance", "Finance.metric", "finance..metric", "finance.metric.", ".finance",
          "finance.Metric", "finance.metric-x", "9finance.x", "finance.x\n", "_finance.x", ""}) {
        EXPECT_FALSE(isStableMessageKey(QString::fromLatin1(key))) << key;
    }
}

TEST(StableFinanceIdTest, CanonicalListsAreDistinctAndInCodeUnitOrderOrRefusedWhole) {
    EXPECT_EQ(canonicalStableIds({"b", "a", "b"}), (QList<QString>{"a", "b"}));
    // Digits, then upper case, then lower case; a prefix sorts first.
    EXPECT_EQ(canonicalStableIds({"b", "a.b", "B", "a", "1"}),
              (QList<QString>{"1", "B", "a", "a.b", "b"}));
    EXPECT_EQ(canonicalStableIds({}), QList<QString>{});
    EXPECT_FALSE(canonicalStableIds({"a", "b c", "d"}).has_value());
    EXPECT_FALSE(canonicalStableIds({"a", ""}).has_value());
}

TEST(FinancialAssumptionTest, NeedsAStableCodeAndMessageKey) {
    const FinanceContractResult<FinancialAssumption> made = FinancialAssumption::create(
        "night_date_attribution", "finance.operational_metrics.assumption.night_date_attribution");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(compact(made->toJson()),
              QByteArray(R"({"code":"night_date_attribution","message_key":)"
                         R"("finance.operational_metrics.assumption.night_date_attribution",)"
                         R"("affected_ids":[]})"));

    const FinanceContractFailure expected(FinanceContractFailureCode::invalidResult,
                                          "financial_assumption_create");
    EXPECT_EQ(FinancialAssumption::create("_code", "finance.x").error(), expected);
    EXPECT_EQ(FinancialAssumption::create("code", "Finance.x").error(), expected);
    EXPECT_EQ(FinancialAssumption::create("code", "finance").error(), expected);
}

TEST(FinanceContractFailureTest, JsonCarriesCodeOperationAndAnEmptyContext) {
    const FinanceContractFailure failure(FinanceContractFailureCode::section05CalculationProhibited,
                                         "financial_metric_result_create");
    EXPECT_EQ(compact(failure.toJson()),
              QByteArray(R"({"code":"section05_calculation_prohibited",)"
                         R"("operation":"financial_metric_result_create","safe_context":{}})"));
    EXPECT_EQ(failure,
              FinanceContractFailure(FinanceContractFailureCode::section05CalculationProhibited,
                                     "financial_metric_result_create"));
    EXPECT_NE(failure, FinanceContractFailure(FinanceContractFailureCode::invalidTrace,
                                              "financial_metric_result_create"));
}

}  // namespace
}  // namespace corvel::engine
