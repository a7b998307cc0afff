#include "finance_bench_inputs.h"

#include "corvel_engine/operational/operational_metrics_engine.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace corvel::engine;
using namespace corvel::bench;

// What the engine is measured against: the same stays and money records,
// sorted once and summed by listing and by category in a plain loop.
std::int64_t operationalPlainLoop(const QList<CoreFinancialContribution>& contributions,
                                  const QList<OperationalStayRecord>& stays) {
    std::vector<const CoreFinancialContribution*> money;
    money.reserve(static_cast<std::size_t>(contributions.size()));
    for (const CoreFinancialContribution& c : contributions) {
        money.push_back(&c);
    }
    std::sort(money.begin(), money.end(), [](const auto* a, const auto* b) {
        return std::tie(a->dateKey(), a->contributionId()) <
               std::tie(b->dateKey(), b->contributionId());
    });
    std::vector<const OperationalStayRecord*> sorted;
    sorted.reserve(static_cast<std::size_t>(stays.size()));
    for (const OperationalStayRecord& stay : stays) {
        sorted.push_back(&stay);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return std::tie(a->nightRange().checkInDate(), a->stayId()) <
               std::tie(b->nightRange().checkInDate(), b->stayId());
    });
    static const QString none;
    QHash<QString, std::int64_t> byCategory;
    for (const CoreFinancialContribution* c : money) {
        byCategory[c->categoryId().value_or(none)] += c->amount().minorUnits();
    }
    QHash<QString, std::int64_t> nightsByListing;
    for (const OperationalStayRecord* stay : sorted) {
        nightsByListing[stay->propertyId()] +=
            stay->nightRange().checkInDate().daysUntil(stay->nightRange().checkOutDate());
    }
    std::int64_t total = 0;
    for (const std::int64_t sum : byCategory) {
        total += sum;
    }
    for (const std::int64_t nights : nightsByListing) {
        total += nights;
    }
    return total;
}

double plainLoopSeconds(const QList<CoreFinancialContribution>& contributions,
                        const QList<OperationalStayRecord>& stays) {
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(operationalPlainLoop(contributions, stays));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = run == 0 ? took.count() : std::min(best, took.count());
    }
    return best;
}

// The limit on its own.
void BM_OperationalPlainLoop(benchmark::State& state) {
    const auto contributions = makeContributions(state.range(0), 2024, 1);
    const auto stays = makeStays(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(operationalPlainLoop(contributions, stays));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OperationalPlainLoop)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Revenue per booked night: both stay aggregates and the core gross revenue.
// "limit_ms" is the plain loop over the same input, "ratio" the engine's time
// over it (the goal is at most 20).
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
    const double limit = plainLoopSeconds(contributions, inputs.stays);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto result = OperationalMetricsEngine::calculate(contributions, request, inputs);
        benchmark::DoNotOptimize(result->resultFingerprint());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double perIteration = took.count() / static_cast<double>(state.iterations());
    state.counters["limit_ms"] = limit * 1e3;
    state.counters["ratio"] = perIteration / limit;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OperationalMetrics)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
