#include "finance_bench_inputs.h"

#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/series/core_monthly_series_builder.h"
#include "corvel_engine/series/monthly_trend_rules.h"

#include <benchmark/benchmark.h>

namespace {

using namespace corvel::engine;
using namespace corvel::bench;

void BM_CoreMetrics(benchmark::State& state) {
    const auto contributions = makeContributions(state.range(0), 2024, 1);
    const auto request =
        CoreMetricsRequest::create(usd(), CoreInputCoverage::complete,
                                   metricRequest("operating_result", FinancialBasis::recordedCost,
                                                 day(2024, 1, 1), day(2024, 12, 31)),
                                   "bench-snapshot")
            .value();
    for (auto _ : state) {
        auto result = CoreMetricsEngine::calculate(contributions, request);
        benchmark::DoNotOptimize(result->resultFingerprint());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CoreMetrics)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Thirty-six months of operating expenses with their best and weakest month.
void BM_MonthlySeries36(benchmark::State& state) {
    const auto contributions = makeContributions(state.range(0), 2022, 3);
    const auto templ =
        CoreMetricsRequest::create(usd(), CoreInputCoverage::complete,
                                   metricRequest("operating_expenses", FinancialBasis::recordedCost,
                                                 day(2022, 1, 1), day(2024, 12, 31)),
                                   "bench-snapshot")
            .value();
    const auto request =
        CoreMonthlySeriesRequest::create(day(2025, 1, 15), "bench-series", templ).value();
    for (auto _ : state) {
        auto series = CoreMonthlySeriesBuilder::build(contributions, request);
        benchmark::DoNotOptimize(MonthlyTrendRules::selectCore(*series).qualityCode);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MonthlySeries36)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
