#include "corvel_engine/core_metrics/core_metrics_batch.h"
#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/tests/support/varied_contributions.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;

CoreMetricsRequest batchRequest(const MetricRequestShape& shape,
                                CoreInputCoverage coverage = CoreInputCoverage::complete) {
    return CoreMetricsRequest::create(currency(), coverage, metricRequest(shape), "snapshot-1")
        .value();
}

// The whole outcome as one text: the full document, or the refusal.
std::string outcome(const CoreMetricResult<CoreFinancialMetricCalculation>& result) {
    if (!result) {
        return base::enumText(result.error().code()).toStdString() + " " +
               result.error().safeIds().join(',').toStdString();
    }
    return compactJsonDigest(result->toJson()).toStdString();
}

TEST(CoreMetricsBatchTest, EveryPeriodAndShapeMatchesACalculationOfItsOwn) {
    const auto contributions = variedContributions(800, 2024, 1, 31);
    const ResolvedFinancialScope scope = portfolioScope({"p0", "p1", "p2", "p3", "p4"});
    const CoreMetricsBatch batch(contributions, batchRequest({.metricId = "operating_result",
                                                              .basis = FinancialBasis::recordedCost,
                                                              .scope = scope,
                                                              .start = date(2024, 1, 1),
                                                              .end = date(2024, 12, 31)}));
    struct Case {
        const char* name;
        CoreMetricsRequest request;
    };
    const auto shaped = [&](const LocalDate& start, const LocalDate& end,
                            CoreInputCoverage coverage = CoreInputCoverage::complete) {
        return batchRequest({.metricId = "operating_result",
                             .basis = FinancialBasis::recordedCost,
                             .scope = scope,
                             .start = start,
                             .end = end,
                             .requestId = "req-2"},
                            coverage);
    };
    const QList<Case> cases{
        {"a month", shaped(date(2024, 3, 1), date(2024, 3, 31))},
        {"a cut quarter", shaped(date(2024, 4, 10), date(2024, 6, 20))},
        {"the prepared year", shaped(date(2024, 1, 1), date(2024, 12, 31))},
        // Wider than what was prepared: records beyond it are decided on demand.
        {"a wider period", shaped(date(2023, 12, 1), date(2025, 1, 31))},
        {"no records", shaped(date(2026, 1, 1), date(2026, 1, 31))},
        {"incomplete input",
         shaped(date(2024, 5, 1), date(2024, 5, 31), CoreInputCoverage::incomplete)},
        {"another metric", batchRequest({.metricId = "total_recorded_costs",
                                         .basis = FinancialBasis::rentalUseAllocation,
                                         .scope = propertyScope("p1"),
                                         .start = date(2024, 2, 1),
                                         .end = date(2024, 8, 31)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto alone = CoreMetricsEngine::calculate(contributions, c.request);
        ASSERT_TRUE(alone.has_value());
        EXPECT_EQ(outcome(batch.calculate(c.request)), outcome(alone));
    }
}

TEST(CoreMetricsBatchTest, RefusalsAreThoseOfACalculationOfItsOwn) {
    const auto euroInMarch =
        contribution({.id = "eur", .amount = 700, .date = date(2024, 3, 5), .currencyCode = "EUR"});
    const QList<CoreFinancialContribution> mixed{
        contribution({.id = "a", .amount = 100, .date = date(2024, 1, 5)}), euroInMarch};
    const QList<CoreFinancialContribution> conflicting{
        contribution({.id = "a", .amount = 100, .date = date(2024, 1, 5)}),
        contribution({.id = "a", .amount = 200, .date = date(2024, 2, 5)})};
    const auto month = [](int m) {
        return batchRequest({.metricId = "operating_expenses",
                             .basis = FinancialBasis::recordedCost,
                             .start = date(2024, m, 1),
                             .end = date(2024, m, 28)});
    };
    for (const auto* list : {&mixed, &conflicting}) {
        const CoreMetricsBatch batch(*list, month(1));
        for (const int m : {1, 2, 3}) {
            SCOPED_TRACE(m);
            EXPECT_EQ(outcome(batch.calculate(month(m))),
                      outcome(CoreMetricsEngine::calculate(*list, month(m))));
        }
    }
    EXPECT_EQ(outcome(CoreMetricsBatch(mixed, month(1)).calculate(month(3))),
              "currency_mismatch eur");
    EXPECT_EQ(outcome(CoreMetricsBatch(conflicting, month(1)).calculate(month(1))),
              "duplicate_conflict a");
}

}  // namespace
}  // namespace corvel::engine
