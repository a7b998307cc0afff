#include "finance_bench_inputs.h"

#include "corvel_engine/operational/operational_metrics_engine.h"

#include <benchmark/benchmark.h>

namespace {

using namespace corvel::engine;
using namespace corvel::bench;

// Revenue per booked night: both stay aggregates and the core gross revenue.
void BM_OperationalMetrics(benchmark::State& state) {
    const auto contributions = makeContributions(state.range(0), 2024, 1);
    const OperationalMetricInputs inputs{.stays = makeStays(state.range(0))};
    const auto request =
        OperationalMetricsRequest::create(
            usd(), CoreInputCoverage::complete,
            metricRequest("total_guest_revenue_per_booked_night", FinancialBasis::basisIndependent,
                          day(2024, 1, 1), day(2024, 12, 31)),
            NightlyAccommodationCoverage::exact, "bench-snapshot")
            .value();
    for (auto _ : state) {
        auto result = OperationalMetricsEngine::calculate(contributions, request, inputs);
        benchmark::DoNotOptimize(result->resultFingerprint());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OperationalMetrics)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
