#include "allocation_counter.h"
#include "corvel_sync_protocol/tests/ops/operation_fixture.h"
#include "corvel_workflows/replica/canonical_field_history_v1.h"
#include "corvel_workflows/tests/replica/configuration_rows.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalValue;
using corvel::sync::ProtocolOperation;
using corvel::sync::testing::OperationRecipe;

constexpr int fieldBenchRows = 1000;

QByteArray fieldBenchRowId(int row) {
    char id[40];
    std::snprintf(id, sizeof id, "01890a5d-ac96-774b-9cce-%012x", 0x100000 + row);
    return QByteArray(id);
}

// One revision of a listing platform: a new label at a raised row counter.
CanonicalList fieldBenchRevision(int row, int version) {
    const QByteArray id = fieldBenchRowId(row);
    return {corvel::workflows::testing::platformRow(
        {{"display_label", QStringLiteral("Row %1 v%2").arg(row).arg(version)},
         {"version", QString::number(version)}},
        id.constData())};
}

ProtocolOperation fieldBenchOperation(const QString& origin, std::uint64_t seq,
                                      CanonicalList context, std::uint64_t millis,
                                      CanonicalList changes) {
    OperationRecipe recipe;
    recipe.origin = origin;
    recipe.seq = seq;
    recipe.prev = seq == 1 ? CanonicalValue() : CanonicalValue(corvel::sync::testing::hex('1'));
    recipe.context = std::move(context);
    recipe.clock = corvel::sync::testing::clock(millis);
    recipe.changes = std::move(changes);
    return recipe.build();
}

// One origin writing the rows in turn, each operation observing every earlier one.
QList<ProtocolOperation> fieldBenchLinear(int fieldBenchOperations) {
    using corvel::sync::testing::kOriginA;
    QList<ProtocolOperation> operations;
    for (int k = 1; k <= fieldBenchOperations; ++k) {
        const int row = (k - 1) % fieldBenchRows;
        const CanonicalList context =
            k == 1 ? CanonicalList{}
                   : corvel::sync::testing::points({{kOriginA, static_cast<std::uint64_t>(k - 1)}});
        operations.append(fieldBenchOperation(
            kOriginA, static_cast<std::uint64_t>(k), context, 1000 + static_cast<std::uint64_t>(k),
            fieldBenchRevision(row, 1 + (k - 1) / fieldBenchRows)));
    }
    return operations;
}

// Two origins taking turns, each round's two operations concurrent on the same row.
QList<ProtocolOperation> fieldBenchInterleaved(int fieldBenchOperations) {
    using corvel::sync::testing::kOriginA;
    using corvel::sync::testing::kOriginB;
    QList<ProtocolOperation> operations;
    for (int i = 1; i <= fieldBenchOperations / 2; ++i) {
        const int row = (i - 1) % fieldBenchRows;
        const int version = 1 + (i - 1) / fieldBenchRows;
        const auto seen = static_cast<std::uint64_t>(i - 1);
        const CanonicalList context =
            i == 1 ? CanonicalList{}
                   : corvel::sync::testing::points({{kOriginA, seen}, {kOriginB, seen}});
        for (const QString& origin : {kOriginA, kOriginB}) {
            operations.append(fieldBenchOperation(
                origin, static_cast<std::uint64_t>(i), context,
                1000 + 2 * static_cast<std::uint64_t>(i) + (origin == kOriginB ? 1 : 0),
                fieldBenchRevision(row, version)));
        }
    }
    return operations;
}

void fieldBenchResolve(benchmark::State& state, const QList<ProtocolOperation>& operations) {
    const auto portfolio = *corvel::domain::DomainId::tryParse(
        QString::fromLatin1(corvel::workflows::testing::configurationPortfolio));
    BenchAllocationCounts counts;
    for (auto _ : state) {
        startCountingAllocations();
        auto result = corvel::workflows::CanonicalFieldHistoryV1::resolve(portfolio, operations);
        counts = stopCountingAllocations();
        if (!result) {
            state.SkipWithError(
                corvel::workflows::conflictFailureCode(result.error()).toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(result->changes);
    }
    state.counters["operations"] = static_cast<double>(operations.size());
    state.counters["peak_MiB"] = static_cast<double>(counts.peakHeldBytes) / (1024.0 * 1024.0);
    state.counters["allocated_MiB"] =
        static_cast<double>(counts.allocatedBytes) / (1024.0 * 1024.0);
}

// Time and peak heap of resolving 10,000 operations over 1,000 rows: the peak shows whether the
// remembered cut states share their unchanged rows or each hold a copy of every row.
// The argument is the number of operations; the smaller sizes show how time and memory grow.
void BM_FieldHistoryLinear(benchmark::State& state) {
    fieldBenchResolve(state, fieldBenchLinear(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FieldHistoryLinear)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000);

void BM_FieldHistoryTwoOrigins(benchmark::State& state) {
    fieldBenchResolve(state, fieldBenchInterleaved(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FieldHistoryTwoOrigins)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000);

}  // namespace
