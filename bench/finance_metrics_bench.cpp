#include "finance_bench_inputs.h"
#include "thread_cpu_clock.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/series/core_monthly_series_builder.h"
#include "corvel_engine/series/monthly_trend_rules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace corvel::engine;
using namespace corvel::bench;

// What SHA-256 alone costs over bytes a writer streams: the writer's pieces are
// gathered untimed and digested again in large chunks, and only that second
// digest is timed (thread CPU time), however finely the writer cuts its output.
struct Sha256Limit {
    static constexpr qsizetype kChunk = 1 << 20;

    corvel::base::Sha256 sha;
    QByteArray pending;
    double spent = 0;
    std::int64_t bytes = 0;

    JsonDigestWriter writer() {
        return JsonDigestWriter([this](QByteArrayView piece) {
            pending.append(piece);
            bytes += piece.size();
            if (pending.size() >= kChunk) {
                digestPending();
            }
        });
    }
    void digestPending() {
        const double start = threadCpuSeconds();
        sha.update(pending);
        spent += threadCpuSeconds() - start;
        pending.resize(0);
    }
    double seconds() {
        digestPending();
        return spent;
    }
};

// A result id digests the request and every contribution in the engine's order.
void streamResultIdInput(Sha256Limit& limit, const CoreMetricsRequest& request,
                         const QList<CoreFinancialContribution>& sorted) {
    JsonDigestWriter writer = limit.writer();
    writer.beginObject();
    writer.member("request", request.toJson());
    writer.key("contributions");
    writer.beginArray();
    for (const CoreFinancialContribution& c : sorted) {
        writer.compactValue(c.compactJson());
    }
    writer.endArray();
    writer.endObject();
    benchmark::DoNotOptimize(writer.finishHex());
}

void reportAgainstLimit(benchmark::State& state, double pathSeconds, Sha256Limit& limit) {
    const double limitSeconds = limit.seconds();
    state.counters["limit_ms"] = limitSeconds * 1e3;
    state.counters["limit_MB"] = static_cast<double>(limit.bytes) / 1e6;
    state.counters["ratio"] = pathSeconds / limitSeconds;
}

// The limit is SHA-256 of every byte the result's fingerprints cover: the result
// id input (the request and the sorted contributions) and the result document.
void BM_CoreMetrics(benchmark::State& state) {
    const auto contributions = makeContributions(state.range(0), 2024, 1);
    const auto request =
        CoreMetricsRequest::create(usd(), CoreInputCoverage::complete,
                                   metricRequest("operating_result", FinancialBasis::recordedCost,
                                                 day(2024, 1, 1), day(2024, 12, 31)),
                                   "bench-snapshot")
            .value();
    std::unique_ptr<CoreFinancialMetricCalculation> last;
    double spent = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        auto result = CoreMetricsEngine::calculate(contributions, request);
        benchmark::DoNotOptimize(result->resultFingerprint());
        spent += threadCpuSeconds() - start;
        state.PauseTiming();
        last = std::make_unique<CoreFinancialMetricCalculation>(std::move(*result));
        state.ResumeTiming();
    }
    Sha256Limit limit;
    streamResultIdInput(limit, request, CoreMetricsEngine::inInputOrder(contributions));
    JsonDigestWriter writer = limit.writer();
    last->writeJson(writer);
    benchmark::DoNotOptimize(writer.finishHex());
    reportAgainstLimit(state, spent / static_cast<double>(state.iterations()), limit);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CoreMetrics)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Thirty-six months of operating expenses with their best and weakest month,
// the months calculated on the given number of threads (0: one per core).
// The limit is SHA-256 of every byte the series' fingerprints cover: each
// month's result id input (its request and the sorted contributions), each
// month's result document and the series document.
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
    const int threads = state.range(1) > 0
                            ? static_cast<int>(state.range(1))
                            : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    std::unique_ptr<CoreMonthlySeries> last;
    // On one thread the months are calculated on this one: its CPU time counts. On more, the
    // time that passes does.
    const auto now = [threads] {
        return threads == 1 ? threadCpuSeconds()
                            : std::chrono::duration<double>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    };
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        auto series = CoreMonthlySeriesBuilder::build(contributions, request, threads);
        benchmark::DoNotOptimize(MonthlyTrendRules::selectCore(*series).qualityCode);
        spent += now() - start;
        state.PauseTiming();
        last.reset();
        last = std::make_unique<CoreMonthlySeries>(std::move(*series));
        state.ResumeTiming();
    }
    const auto sorted = CoreMetricsEngine::inInputOrder(contributions);
    Sha256Limit limit;
    for (const CoreMonthlySeriesPoint& point : last->points()) {
        streamResultIdInput(limit, point.calculation().request(), sorted);
        JsonDigestWriter document = limit.writer();
        point.calculation().writeJson(document, false);
        benchmark::DoNotOptimize(document.finishHex());
    }
    JsonDigestWriter document = limit.writer();
    last->writeJson(document, false);
    benchmark::DoNotOptimize(document.finishHex());
    reportAgainstLimit(state, spent / static_cast<double>(state.iterations()), limit);
}
BENCHMARK(BM_MonthlySeries36)
    ->ArgNames({"contributions", "threads"})
    ->Args({5'000, 1})
    ->Args({50'000, 1})
    ->Args({50'000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
