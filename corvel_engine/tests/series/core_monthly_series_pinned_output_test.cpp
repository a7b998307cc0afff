#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/series/core_monthly_series_builder.h"
#include "corvel_engine/series/monthly_trend_rules.h"
#include "corvel_engine/tests/support/varied_contributions.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

// Whole 36-month series over a generated input, pinned as digests: the series
// document, every month's own result document and the trend extrema.
namespace corvel::engine {
namespace {

using namespace fixtures;

struct PinnedSeriesCase {
    const char* metricId;
    FinancialBasis basis;
    ResolvedFinancialScope scope;
    const char* seriesFingerprint;
    const char* documentDigest;
};

TEST(CoreMonthlySeriesPinnedOutputTest, ThirtySixMonths) {
    const auto contributions = variedContributions(2'500, 2022, 3, 5);
    const QList<PinnedSeriesCase> cases{
        {"operating_expenses", FinancialBasis::recordedCost,
         portfolioScope({"p0", "p1", "p2", "p3", "p4"}),
         "05daad597ce931e5328e105486157299b023fcd26615721b98fff31d20c5f7bb",
         "478441a24f0a9e4a8b7fe4a3b1f5abeaaba1970078e8a5071ee3e37ce9e67234"},
        {"tracked_net_after_recorded_costs", FinancialBasis::rentalUseAllocation,
         propertyScope("p2", ArchiveRule::includeArchived),
         "825d62eda60eed2403505c5b1808c8a839a0cd417c720a2697219bde9609792c",
         "c919970a22e23cb581e16c29b4de03976e999af04d1400703de3e98bdf0e55de"},
    };
    for (const PinnedSeriesCase& c : cases) {
        SCOPED_TRACE(c.metricId);
        const CoreMetricsRequest templ =
            CoreMetricsRequest::create(currency(), CoreInputCoverage::complete,
                                       metricRequest({.metricId = c.metricId,
                                                      .basis = c.basis,
                                                      .scope = c.scope,
                                                      .start = date(2022, 1, 12),
                                                      .end = date(2024, 12, 20)}),
                                       "snapshot-1")
                .value();
        const auto series =
            CoreMonthlySeriesBuilder::build(
                contributions,
                CoreMonthlySeriesRequest::create(date(2024, 11, 9), "series-1", templ).value())
                .value();
        ASSERT_EQ(series.points().size(), 36);
        QByteArray document = base::writeCompactJson(series.toJson());
        document += base::writeCompactJson(MonthlyTrendRules::selectCore(series).toJson());
        for (const CoreMonthlySeriesPoint& point : series.points()) {
            document += base::writeCompactJson(point.calculation().toJson());
        }
        EXPECT_EQ(series.seriesFingerprint().toStdString(), c.seriesFingerprint);
        // Months calculated side by side give the very same series.
        EXPECT_EQ(CoreMonthlySeriesBuilder::build(contributions, series.request(), 4)
                      ->seriesFingerprint()
                      .toStdString(),
                  c.seriesFingerprint);
        EXPECT_EQ(base::Sha256::hexDigest(document).toStdString(), c.documentDigest);
    }
}

}  // namespace
}  // namespace corvel::engine
