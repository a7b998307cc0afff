#include "corvel_engine/stage_a/stage_a_allocator.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <ctime>

using namespace corvel::engine;

namespace {

constexpr int stageAListingCount = 500;
// One frame at 60 Hz: a preview shown while the user edits a split must fit in it.
constexpr double stageAFrameSeconds = 0.016;

// Positions are given in reverse so that the snapshot has to sort them, as it
// would for listings read back in another order.
QList<StageATargetProperty> stageAListings() {
    QList<StageATargetProperty> properties;
    for (int i = 0; i < stageAListingCount; ++i) {
        properties.append(StageATargetProperty(
            QStringLiteral("listing-%1").arg(i, 3, 10, QLatin1Char('0')), stageAListingCount - i));
    }
    return properties;
}

StageAAllocationRequest stageAEqualSplitRequest(const QList<StageATargetProperty>& properties) {
    const StageATargetSnapshot snapshot =
        StageATargetSnapshot::create(QStringLiteral("snapshot-1"), QStringLiteral("portfolio-1"),
                                     StageATargetKind::portfolio, std::nullopt, properties, 12)
            .value();
    const Money amount =
        Money::fromMinorUnits(CurrencyCode::parse(QStringLiteral("USD")).value(), 12345679).value();
    return StageAAllocationRequest::create(
               QStringLiteral("request-1"), QStringLiteral("expense-1"),
               QStringLiteral("portfolio-1"), amount, 4, snapshot,
               StageAAllocationMethod::equalSplit,
               CalculationVersionRegistry::lookupById(u"stage-a-allocation").value())
        .value();
}

// CPU time of this thread, in seconds: the machine is shared.
double stageAThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// "of_frame" is the time of one preview over a 16 ms frame; the goal is below 1.
template <class Work>
void stageAMeasureAgainstFrame(benchmark::State& state, Work&& work) {
    const double start = stageAThreadSeconds();
    for (auto _ : state) {
        work();
    }
    const double each = (stageAThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * stageAListingCount);
    state.counters["of_frame"] = each / stageAFrameSeconds;
}

// The allocator alone: split, fingerprints and the preview's canonical text.
void BM_StageAEqualSplitPreview500(benchmark::State& state) {
    const StageAAllocationRequest request = stageAEqualSplitRequest(stageAListings());
    stageAMeasureAgainstFrame(state, [&] {
        StageAResult<StageAAllocationPreview> preview = StageAAllocator::preview(request);
        benchmark::DoNotOptimize(preview);
        QByteArray text = preview->toCanonicalJson();
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_StageAEqualSplitPreview500)->Unit(benchmark::kMillisecond);

// What one preview costs a caller from its inputs: the snapshot, the request and
// the preview with its stored text.
void BM_StageAEqualSplitPreview500FromInputs(benchmark::State& state) {
    const QList<StageATargetProperty> properties = stageAListings();
    stageAMeasureAgainstFrame(state, [&] {
        StageAResult<StageAAllocationPreview> preview =
            StageAAllocator::preview(stageAEqualSplitRequest(properties));
        benchmark::DoNotOptimize(preview);
        QByteArray text = preview->toCanonicalJson();
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_StageAEqualSplitPreview500FromInputs)->Unit(benchmark::kMillisecond);

}  // namespace
