#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/series/core_monthly_series_builder.h"
#include "corvel_engine/series/monthly_trend_rules.h"
#include "corvel_engine/tests/support/contribution_builders.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;

CoreMonthlySeriesRequest seriesRequest(const LocalDate& start, const LocalDate& end,
                                       const LocalDate& today,
                                       const char* metric = "operating_expenses",
                                       CoreInputCoverage coverage = CoreInputCoverage::complete) {
    const CoreMetricsRequest templ =
        CoreMetricsRequest::create(currency(), coverage,
                                   metricRequest({.metricId = metric,
                                                  .basis = FinancialBasis::recordedCost,
                                                  .start = start,
                                                  .end = end}),
                                   "snapshot-1")
            .value();
    return CoreMonthlySeriesRequest::create(today, "series-1", templ).value();
}

QList<QString> pointSummary(const CoreMonthlySeries& series) {
    QList<QString> points;
    for (const CoreMonthlySeriesPoint& p : series.points()) {
        const auto& value = p.calculation().metricResult().value();
        points.append(p.month().id() + " " + p.intersection().start().toIso8601String().right(2) +
                      ".." + p.intersection().end().toIso8601String().right(2) + " " +
                      (p.isFullCalendarMonth() ? "F" : "-") + (p.isPartialEdgeMonth() ? "E" : "-") +
                      (p.isCurrentPartialMonth() ? "C" : "-") + " " +
                      (value ? QString::number(value->asMoney()->money().minorUnits()) : "none") +
                      " " + p.calculation().metricResult().quality().code());
    }
    return points;
}

TEST(CalendarMonthTest, IdsEndsAndOrder) {
    EXPECT_EQ(CalendarMonth(999, 2).id(), "0999-02");
    EXPECT_EQ(CalendarMonth(999, 2).end(), date(999, 2, 28));
    EXPECT_EQ(CalendarMonth(2024, 2).end(), date(2024, 2, 29));
    EXPECT_LT(CalendarMonth(2023, 12).compareTo(CalendarMonth(2024, 1)), 0);
    EXPECT_EQ(base::writeCompactJson(CalendarMonth(2024, 3).toJson()),
              QByteArray(R"({"month_id":"2024-03","year":2024,"month":3,)"
                         R"("calendar_start":"2024-03-01","calendar_end":"2024-03-31"})"));
}

TEST(CoreMonthlySeriesTest, MonthsOfAPeriodWithEdges) {
    const QList<CoreFinancialContribution> costs{
        contribution({.id = "jan", .amount = 100, .date = date(2024, 1, 20)}),
        contribution({.id = "jan-early", .amount = 999, .date = date(2024, 1, 2)}),
        contribution({.id = "feb", .amount = 300, .date = date(2024, 2, 10)}),
    };
    const auto series =
        CoreMonthlySeriesBuilder::build(
            costs, seriesRequest(date(2024, 1, 15), date(2024, 3, 10), date(2024, 6, 1)))
            .value();
    EXPECT_EQ(pointSummary(series), (QList<QString>{"2024-01 15..31 -E- 100 partial_period",
                                                    "2024-02 01..29 F-- 300 complete",
                                                    "2024-03 01..10 -E- 0 partial_period"}));
    const base::JsonObject json = series.toJson();
    EXPECT_EQ(json.value("zero_months_materialized"), base::JsonValue(true));
    EXPECT_EQ(json.value("partial_months_labeled"), base::JsonValue(true));
    EXPECT_EQ(series.seriesFingerprint(), compactJsonDigest(series.toJson(false)));
    EXPECT_TRUE(series.points()[1].calculation().request().metricRequest().requestId().startsWith(
        "core-month-request:"));

    const MonthlyTrendExtrema extrema = MonthlyTrendRules::selectCore(series);
    EXPECT_EQ(extrema.eligibleMonthIds, QList<QString>{"2024-02"});
    EXPECT_EQ(extrema.excludedMonthIds, (QList<QString>{"2024-01", "2024-03"}));
    EXPECT_EQ(extrema.best->month, CalendarMonth(2024, 2));
    EXPECT_EQ(extrema.best->exactValue, ExactRatio::create(300, 1).value());
    EXPECT_EQ(extrema.best->currencyCode, currency());
    EXPECT_EQ(extrema.qualityCode, "complete");
}

TEST(CoreMonthlySeriesTest, TheRunningMonthIsNeverFull) {
    const auto series =
        CoreMonthlySeriesBuilder::build(
            {}, seriesRequest(date(2024, 1, 1), date(2024, 3, 31), date(2024, 2, 20)))
            .value();
    // March lies after today: neither full, nor cut, nor running, and still present.
    EXPECT_EQ(pointSummary(series), (QList<QString>{"2024-01 01..31 F-- 0 true_zero",
                                                    "2024-02 01..29 --C 0 partial_period",
                                                    "2024-03 01..31 --- 0 partial_period"}));
}

TEST(CoreMonthlySeriesTest, TrendTiesAndUnavailableSeries) {
    const QList<CoreFinancialContribution> costs{
        contribution({.id = "a", .amount = 500, .date = date(2024, 1, 5)}),
        contribution({.id = "b", .amount = 200, .date = date(2024, 2, 5)}),
        contribution({.id = "c", .amount = 500, .date = date(2024, 3, 5)}),
        contribution({.id = "d", .amount = 200, .date = date(2024, 4, 5)}),
    };
    const auto series =
        CoreMonthlySeriesBuilder::build(
            costs, seriesRequest(date(2024, 1, 1), date(2024, 4, 30), date(2024, 12, 1)))
            .value();
    const MonthlyTrendExtrema extrema = MonthlyTrendRules::selectCore(series);
    EXPECT_EQ(extrema.best->month, CalendarMonth(2024, 1));
    EXPECT_EQ(extrema.weakest->month, CalendarMonth(2024, 2));
    EXPECT_EQ(extrema.best->sourceResultFingerprint,
              series.points()[0].calculation().resultFingerprint());
    EXPECT_EQ(extrema.toJson().value("tie_break"),
              base::JsonValue(base::JsonArray{"earliest_month", "stable_metric_id"}));

    const auto partial =
        CoreMonthlySeriesBuilder::build(
            costs, seriesRequest(date(2024, 1, 1), date(2024, 2, 29), date(2024, 12, 1),
                                 "operating_expenses", CoreInputCoverage::incomplete))
            .value();
    const MonthlyTrendExtrema none = MonthlyTrendRules::selectCore(partial);
    EXPECT_FALSE(none.best.has_value());
    EXPECT_FALSE(none.weakest.has_value());
    EXPECT_EQ(none.qualityCode, "unavailable");
    EXPECT_EQ(none.excludedMonthIds, (QList<QString>{"2024-01", "2024-02"}));
    EXPECT_TRUE(none.toJson().value("best").isNull());
}

TEST(CoreMonthlySeriesTest, RefusalsAndDeterminism) {
    const CoreMonthlySeriesRequest request =
        seriesRequest(date(2023, 11, 3), date(2024, 2, 10), date(2024, 1, 15));
    EXPECT_EQ(
        CoreMonthlySeriesRequest::create(date(2024, 1, 1), "series 1", request.templateRequest())
            .error(),
        CoreMetricFailure(CoreMetricFailureCode::malformedStableId,
                          "core_monthly_series_request_create"));
    EXPECT_EQ(CoreMonthlySeriesBuilder::build(
                  {contribution({.id = "eur", .date = date(2023, 12, 2), .currencyCode = "EUR"})},
                  request)
                  .error()
                  .code(),
              CoreMetricFailureCode::currencyMismatch);

    QList<CoreFinancialContribution> costs;
    for (int i = 0; i < 30; ++i) {
        costs.append(contribution({.id = QStringLiteral("c%1").arg(i),
                                   .amount = 10 * i - 50,
                                   .date = date(2023, 11 + (i % 2), 1 + i)}));
    }
    costs.append(contribution({.id = "cover",
                               .coverage = range(date(2023, 12, 20), date(2024, 1, 10)),
                               .usage = CoreContributionUsage::costsOnly}));
    const auto reference = CoreMonthlySeriesBuilder::build(costs, request).value();
    const QByteArray bytes = base::writeCompactJson(reference.toJson());
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const auto again = CoreMonthlySeriesBuilder::build(shuffled(costs, seed), request).value();
        ASSERT_EQ(base::writeCompactJson(again.toJson()), bytes) << seed;
    }
}

}  // namespace
}  // namespace corvel::engine
