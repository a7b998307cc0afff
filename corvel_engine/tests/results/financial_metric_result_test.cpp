#include "corvel_engine/results/financial_metric_result.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/tests/support/finance_fixtures.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;

FinancialTrace trace(const QString& recordId, TraceReason reason,
                     std::optional<CalculationVersion> version = std::nullopt) {
    return FinancialTrace::create(
               FinancialTraceFields{.calculationVersion = version.value_or(metricsVersion()),
                                    .effectiveDate = date(2024, 1, 5),
                                    .identity = ContributionIdentity::direct,
                                    .propertyId = QStringLiteral("p1"),
                                    .reason = reason,
                                    .recordId = recordId,
                                    .recordType = "expense_record",
                                    .signedAmount = money(100)})
        .value();
}

FinancialNotice notice(const char* code, const char* key, QList<QString> ids = {}) {
    return FinancialNotice::create(ids, code, key).value();
}

FinanceContractResult<FinancialMetricResult> make(const QString& quality,
                                                  std::optional<FinancialValue> value,
                                                  const QString& metricId = "operating_expenses",
                                                  const QString& resultId = "result-1") {
    const FinancialBasis basis = metricId == QStringLiteral("operating_expenses")
                                     ? FinancialBasis::recordedCost
                                     : FinancialBasis::basisIndependent;
    return FinancialMetricResult::create(FinancialMetricResultFields{
        .resultId = resultId,
        .request = metricRequest({.metricId = metricId, .basis = basis}),
        .qualityCode = quality,
        .value = std::move(value)});
}

TEST(FinancialMetricResultTest, QualityAndValueMustAgree) {
    using C = FinanceContractFailureCode;
    const FinancialValue zero = MoneyFinancialValue(money(0));
    const FinancialValue cent = MoneyFinancialValue(money(1));
    const FinancialValue ratio = RatioFinancialValue(ExactRatio::one());
    struct Case {
        const char* quality;
        std::optional<FinancialValue> value;
        std::optional<C> refusal;
    };
    const std::vector<Case> cases{
        {"unavailable", cent, C::invalidQualityValuePair},
        {"unavailable", std::nullopt, std::nullopt},
        {"true_zero", zero, std::nullopt},
        {"true_zero", cent, C::invalidQualityValuePair},
        {"true_zero", std::nullopt, C::invalidQualityValuePair},
        {"complete", zero, std::nullopt},
        {"complete", std::nullopt, C::invalidQualityValuePair},
        {"partial", std::nullopt, std::nullopt},
        {"complete", ratio, C::invalidQualityValuePair},
        {"nearly", cent, C::unknownQualityCode},
    };
    for (const Case& c : cases) {
        const auto result = make(c.quality, c.value);
        if (c.refusal) {
            ASSERT_FALSE(result.has_value()) << c.quality;
            EXPECT_EQ(result.error().code(), *c.refusal) << c.quality;
        } else {
            EXPECT_TRUE(result.has_value()) << c.quality;
        }
    }
    EXPECT_EQ(make("unavailable", std::nullopt, "receipt_document_coverage").error().code(),
              C::section05CalculationProhibited);
    EXPECT_EQ(make("unavailable", std::nullopt, "operating_expenses", "result 1").error().code(),
              C::section05CalculationProhibited);
    EXPECT_EQ(make("unavailable", std::nullopt, "operating_expenses", QString(129, QChar(u'a')))
                  .error()
                  .code(),
              C::section05CalculationProhibited);
}

TEST(FinancialMetricResultTest, TracesMustBeConsistent) {
    const auto withTraces = [](QList<FinancialTrace> contributions,
                               QList<FinancialTrace> exclusions) {
        return FinancialMetricResult::create(FinancialMetricResultFields{
            .resultId = "result-1",
            .request = metricRequest(
                {.metricId = "operating_expenses", .basis = FinancialBasis::recordedCost}),
            .qualityCode = "partial",
            .contributions = std::move(contributions),
            .exclusions = std::move(exclusions)});
    };
    const CalculationVersion other = CalculationVersionRegistry::moneyTypes();
    EXPECT_TRUE(withTraces({trace("r2", TraceReason::includedDirect),
                            trace("r1", TraceReason::includedDirect)},
                           {trace("r3", TraceReason::excludedOutsidePeriod)})
                    .has_value());
    EXPECT_EQ(withTraces({}, {trace("r1", TraceReason::includedDirect)}).error().code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({trace("r1", TraceReason::excludedArchived)}, {}).error().code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({trace("r1", TraceReason::includedDirect)},
                         {trace("r1", TraceReason::excludedOutsideScope)})
                  .error()
                  .code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({trace("r1", TraceReason::includedDirect, other)}, {}).error().code(),
              FinanceContractFailureCode::invalidTrace);
    // Equal traces that meet only once their list is sorted.
    EXPECT_EQ(withTraces({trace("r2", TraceReason::includedDirect),
                          trace("r1", TraceReason::includedDirect)},
                         {trace("r1", TraceReason::excludedOutsideScope)})
                  .error()
                  .code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({}, {trace("r2", TraceReason::excludedOutsideScope),
                              trace("r1", TraceReason::excludedOutsidePeriod),
                              trace("r2", TraceReason::excludedArchived)})
                  .error()
                  .code(),
              FinanceContractFailureCode::invalidTrace);
}

TEST(FinancialMetricResultTest, SortsListsAndWritesItsJsonInOrder) {
    const FinancialMetricResult result =
        FinancialMetricResult::create(
            FinancialMetricResultFields{
                .resultId = "result-1",
                .request = metricRequest(
                    {.metricId = "operating_expenses", .basis = FinancialBasis::recordedCost}),
                .qualityCode = "complete",
                .value = MoneyFinancialValue(money(250)),
                .warnings = {notice("partial", "finance.b.key"),
                             notice("partial", "finance.a.key", {"z"}),
                             notice("partial", "finance.a.key", {"y"}),
                             notice("missing_treatment", "finance.z.key")},
                .assumptions = {FinancialAssumption::create("b_code", "finance.b").value(),
                                FinancialAssumption::create("a_code", "finance.a").value()},
                .contributions = {trace("r2", TraceReason::includedDirect),
                                  trace("r1", TraceReason::includedDirect)},
                .exclusions = {trace("r3", TraceReason::excludedOutsidePeriod)}})
            .value();
    QList<QString> order;
    for (const FinancialNotice& n : result.warnings()) {
        order.append(n.code().code() + "/" + n.messageKey() + "/" + n.affectedIds().join(","));
    }
    EXPECT_EQ(order, (QList<QString>{"missing_treatment/finance.z.key/", "partial/finance.a.key/y",
                                     "partial/finance.a.key/z", "partial/finance.b.key/"}));
    EXPECT_EQ(result.assumptions().first().code(), QStringLiteral("a_code"));
    EXPECT_EQ(result.contributions().first().recordId(), QStringLiteral("r1"));

    const base::JsonObject json = result.toJson();
    EXPECT_EQ(json.keys(),
              (QList<QString>{"result_id", "request", "producer_authority_owner", "value", "unit",
                              "basis", "quality", "warnings", "assumptions", "trace_summary",
                              "contributions", "exclusions", "calculation_version"}));
    EXPECT_EQ(json.value("trace_summary"),
              base::JsonValue(base::JsonObject{{"included_count", 2}, {"excluded_count", 1}}));
    EXPECT_EQ(json.value("producer_authority_owner"), base::JsonValue("SECTION-05"));
    EXPECT_EQ(json.value("basis"), base::JsonValue("recorded_cost"));

    // The streamed digest is the digest of the written document.
    JsonDigestWriter writer;
    result.writeJson(writer);
    EXPECT_EQ(writer.finishHex(), compactJsonDigest(json));
}

TEST(FinancialValueTest, KindsAndLimits) {
    EXPECT_EQ(
        CountFinancialValue::create(base::BigInteger("9223372036854775808")).error().operation(),
        QStringLiteral("count_financial_value_create"));
    EXPECT_TRUE(CountFinancialValue::create(base::BigInteger("-9223372036854775808")).has_value());
    EXPECT_FALSE(MoneyPerCountFinancialValue::create(0, money(1), MetricUnit::moneyPerNight));
    EXPECT_FALSE(MoneyPerCountFinancialValue::create(1, money(1), MetricUnit::money));
    const auto perStay =
        MoneyPerCountFinancialValue::create(3, money(-900), MetricUnit::moneyPerStay).value();
    EXPECT_EQ(base::writeCompactJson(FinancialValue(perStay).toJson()),
              QByteArray(R"({"unit":"money_per_stay","money_numerator":{"minor_units":"-900",)"
                         R"("currency_code":"USD"},"denominator_count":"3"})"));
    EXPECT_EQ(base::writeCompactJson(FinancialValue(CountFinancialValue(7)).toJson()),
              QByteArray(R"({"unit":"count","count":"7"})"));
    EXPECT_TRUE(FinancialValue(RatioFinancialValue(ExactRatio::zero())).isZero());
    EXPECT_EQ(FinancialValue(perStay).unit(), MetricUnit::moneyPerStay);
}

}  // namespace
}  // namespace corvel::engine
