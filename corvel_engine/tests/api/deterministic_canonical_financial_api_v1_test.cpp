#include "corvel_engine/api/deterministic_canonical_financial_api_v1.h"
#include "corvel_engine/tests/support/operational_builders.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::engine {
namespace {

using namespace fixtures;
using Code = FinancialApiFailureCode;

const DeterministicCanonicalFinancialApiV1& api() {
    return DeterministicCanonicalFinancialApiV1::instance();
}

FinancialMetricQueryItem metricItem(const QString& requestId, const char* metric,
                                    QList<CoreFinancialContribution> contributions) {
    return FinancialMetricQueryItem{
        CoreMetricsRequest::create(currency(), CoreInputCoverage::complete,
                                   metricRequest({.metricId = metric,
                                                  .basis = FinancialBasis::recordedCost,
                                                  .requestId = requestId}),
                                   "snapshot-1")
            .value(),
        std::move(contributions)};
}

CoreMonthlySeriesRequest monthly(const QString& seriesId, const char* metric,
                                 FinancialBasis basis = FinancialBasis::recordedCost) {
    return CoreMonthlySeriesRequest::create(
               date(2024, 6, 1), seriesId,
               CoreMetricsRequest::create(currency(), CoreInputCoverage::complete,
                                          metricRequest({.metricId = metric,
                                                         .basis = basis,
                                                         .start = date(2024, 1, 1),
                                                         .end = date(2024, 3, 31)}),
                                          "snapshot-1")
                   .value())
        .value();
}

ExpenseCategoryDistributionRequest distributionRequest() {
    return ExpenseCategoryDistributionRequest::create(
               {ExpenseCategoryDescriptor::create(false, "cleaning", "Cleaning", 0).value()},
               "dist-1",
               operationalRequest({.metric = {.metricId = "selected_category_cost",
                                              .basis = FinancialBasis::recordedCost,
                                              .start = date(2024, 1, 1),
                                              .end = date(2024, 3, 31),
                                              .categoryId = QStringLiteral("cleaning")}}))
        .value();
}

TEST(FinancialApiTest, MetricBatchesAreSortedAndAnsweredAsOneSet) {
    const QList<CoreFinancialContribution> costs{contribution({.id = "a", .amount = 100})};
    const QList<FinancialMetricQueryItem> items{metricItem("r3", "operating_expenses", costs),
                                                metricItem("r1", "operating_result", costs),
                                                metricItem("r2", "total_recorded_costs", costs)};
    const auto batch = FinancialMetricQueryBatch::create(items, "batch-1").value();
    EXPECT_EQ(batch.items().first().itemId(), "r1");
    const auto set = api().queryMetrics(batch).value();
    QList<FinancialMetricQueryItem> reversed(items.rbegin(), items.rend());
    const auto again =
        api().queryMetrics(FinancialMetricQueryBatch::create(reversed, "batch-1").value()).value();
    EXPECT_EQ(base::writeCompactJson(set.toJson()), base::writeCompactJson(again.toJson()));
    const base::JsonObject json = set.toJson();
    EXPECT_EQ(json.keys(),
              (QList<QString>{"schema_version", "result_set_id", "immutable", "results"}));
    EXPECT_EQ(json.value("immutable"), base::JsonValue(true));
    ASSERT_EQ(set.results().size(), 3);
    EXPECT_LT(set.results()[0].resultId(), set.results()[1].resultId());
    EXPECT_LT(set.results()[1].resultId(), set.results()[2].resultId());

    EXPECT_EQ(FinancialMetricQueryBatch::create({}, "batch-1").error(),
              FinancialApiFailure(Code::invalidRequest, "financial_metric_query_batch_create"));
    EXPECT_EQ(FinancialMetricQueryBatch::create({items[0], items[0]}, "batch-1").error(),
              FinancialApiFailure(Code::duplicateRequest, "financial_metric_query_batch_create",
                                  std::nullopt, {"r3"}));
    EXPECT_EQ(
        FinancialResultSet::create("set", {set.results()[0], set.results()[0]}).error().code(),
        FinanceContractFailureCode::duplicateId);
}

TEST(FinancialApiTest, OneRefusedItemRefusesTheBatch) {
    const QList<FinancialMetricQueryItem> items{
        metricItem("r1", "operating_expenses", {contribution({.id = "a"})}),
        metricItem("r2", "operating_expenses",
                   {contribution({.id = "eur", .currencyCode = "EUR"})}),
        metricItem("r3", "operating_expenses", {})};
    const FinancialApiFailure failure =
        api().queryMetrics(FinancialMetricQueryBatch::create(items, "batch-1").value()).error();
    EXPECT_EQ(failure, FinancialApiFailure(Code::calculationRejected, "financial_api_query_metrics",
                                           "currency_mismatch", {"eur"}));
    EXPECT_EQ(failure.toJson().value("label_key"),
              base::JsonValue("finance.api.failure.calculation_rejected.label"));

    const FinancialOperationalMetricQueryItem nights{
        .request =
            operationalRequest({.metric = {.metricId = "booked_nights", .requestId = "op-1"}}),
        .stays = {stay("s1", date(2024, 1, 2), date(2024, 1, 4))}};
    const auto operational =
        api()
            .queryOperationalMetrics(
                FinancialOperationalMetricQueryBatch::create({nights}, "batch-2").value())
            .value();
    EXPECT_EQ(operational.results().first().value()->asCount()->count(), 2);
    const FinancialOperationalMetricQueryItem foreign{
        .request =
            operationalRequest({.metric = {.metricId = "booked_nights", .requestId = "op-2"}}),
        .nightlyAccommodationLines = {line(
            "n1", date(2024, 1, 2), 5, NightlyAccommodationProvenance::exact, "p1", "pf-other")}};
    EXPECT_EQ(
        api()
            .queryOperationalMetrics(
                FinancialOperationalMetricQueryBatch::create({nights, foreign}, "batch-2").value())
            .error(),
        FinancialApiFailure(Code::calculationRejected, "financial_api_query_operational_metrics",
                            "invalid_input"));
}

TEST(FinancialApiTest, ChartSeriesItemsAndBatches) {
    const QList<CoreFinancialContribution> costs{
        contribution({.id = "a", .amount = 100, .date = date(2024, 1, 5), .category = "cleaning"}),
        contribution({.id = "b",
                      .amount = 300,
                      .date = date(2024, 2, 5),
                      .state = CoreContributionState::unreviewed,
                      .category = "cleaning"}),
    };
    const FinancialChartSeriesQueryItem both(
        costs, {monthly("s2", "total_recorded_costs"), monthly("s1", "operating_expenses")}, "q2",
        distributionRequest());
    EXPECT_EQ(both.seriesRequests().first().seriesId(), "s1");
    const FinancialChartSeriesQueryItem onlyDistribution(costs, {}, "q1", distributionRequest());

    const auto answer =
        api()
            .queryChartSeries(
                FinancialChartSeriesQueryBatch::create({both, onlyDistribution}, "charts").value())
            .value();
    ASSERT_EQ(answer.size(), 2);
    EXPECT_EQ(answer[0].first, "q1");
    const FinancialChartSeriesResult& first = answer[0].second;
    EXPECT_TRUE(first.series().isEmpty());
    EXPECT_TRUE(first.extrema().isEmpty());
    ASSERT_TRUE(first.expenseCategoryDistribution().has_value());
    EXPECT_TRUE(first.warningCodes().isEmpty());
    EXPECT_EQ(first.qualityCodes(), QList<QString>{"partial"});
    EXPECT_EQ(first.sourceResultIds(), first.expenseCategoryDistribution()->resultIds());

    const FinancialChartSeriesResult& second = answer[1].second;
    EXPECT_EQ(second.series().first().first, "operating_expenses");
    ASSERT_NE(second.extremaFor("total_recorded_costs"), nullptr);
    EXPECT_EQ(second.extremaFor("total_recorded_costs")->eligibleMonthIds,
              (QList<QString>{"2024-01", "2024-03"}));
    EXPECT_EQ(second.warningCodes(), QList<QString>{"missing_treatment"});
    EXPECT_EQ(second.qualityCodes(), (QList<QString>{"complete", "partial", "true_zero"}));
    EXPECT_EQ(second.sourceResultIds().size(), 6 + 1);

    const auto repeat =
        api()
            .queryChartSeries(
                FinancialChartSeriesQueryBatch::create({onlyDistribution, both}, "charts").value())
            .value();
    EXPECT_EQ(repeat[1].second.seriesFor("operating_expenses")->seriesFingerprint(),
              second.seriesFor("operating_expenses")->seriesFingerprint());

    // A series the builder refuses makes the whole batch fail.
    const FinancialChartSeriesQueryItem broken(
        {contribution({.id = "eur", .date = date(2024, 2, 1), .currencyCode = "EUR"})},
        {monthly("s1", "operating_expenses")}, "q3");
    EXPECT_EQ(api()
                  .queryChartSeries(
                      FinancialChartSeriesQueryBatch::create({onlyDistribution, broken}, "charts")
                          .value())
                  .error(),
              FinancialApiFailure(Code::calculationRejected, "financial_api_query_chart_series",
                                  "currency_mismatch", {"eur"}));
}

TEST(FinancialApiTest, MalformedChartItemsAndBatchesAreRefused) {
    const auto invalidItem = [](auto make) {
        try {
            make();
        } catch (const std::invalid_argument& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    EXPECT_EQ(invalidItem([] { FinancialChartSeriesQueryItem({}, {}, "q1"); }),
              "Chart-series query item is invalid.");
    EXPECT_EQ(invalidItem([] {
                  FinancialChartSeriesQueryItem(
                      {},
                      {monthly("s1", "operating_expenses"), monthly("s2", "operating_expenses")},
                      "q1");
              }),
              "Chart-series query item is invalid.");
    EXPECT_EQ(invalidItem([] {
                  FinancialChartSeriesQueryItem({}, {monthly("s1", "operating_expenses")}, "q 1");
              }),
              "Chart-series query item is invalid.");

    const FinancialChartSeriesQueryItem item({}, {monthly("s1", "operating_expenses")}, "q1");
    const FinancialApiFailure invalid(Code::invalidRequest,
                                      "financial_chart_series_query_batch_create");
    EXPECT_EQ(FinancialChartSeriesQueryBatch::create({}, "charts").error(), invalid);
    EXPECT_EQ(FinancialChartSeriesQueryBatch::create({item}, "_charts").error(), invalid);
    EXPECT_EQ(FinancialChartSeriesQueryBatch::create({item}, QString(129, QChar(u'c'))).error(),
              invalid);
    EXPECT_EQ(FinancialChartSeriesQueryBatch::create({item, item}, "charts").error(), invalid);
}

}  // namespace
}  // namespace corvel::engine
