#include "finance_bench_inputs.h"
#include "thread_cpu_clock.h"

#include "corvel_engine/operational/operational_metrics_engine.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace corvel::engine;
using namespace corvel::bench;

// What the engine is measured against: the same stays and money records,
// sorted once and summed by listing and by category in a plain loop. Each
// record's sort key is gathered once into a flat table (the date as a number,
// the id's first code units as a number and all of them copied into one shared
// text, what is summed and where to), so that the sort reads only the table and
// that text, never the records.
std::int32_t plainLoopPackedDate(const LocalDate& date) {
    return date.year() * 10000 + date.month() * 100 + date.day();
}

struct PlainLoopRow {
    std::int32_t date;
    std::uint64_t idHead;  // the id's first four code units, in order
    std::uint32_t idAt;
    std::uint32_t idSize;
    std::int32_t bucket;
    std::int64_t value;
};

class PlainLoopTable {
public:
    explicit PlainLoopTable(qsizetype n) { rows_.reserve(static_cast<std::size_t>(n)); }

    void add(const LocalDate& date, const QString& id, std::int64_t value, QStringView bucket) {
        auto found = buckets_.constFind(bucket);
        if (found == buckets_.cend()) {
            found = buckets_.insert(bucket, static_cast<std::int32_t>(buckets_.size()));
        }
        std::uint64_t head = 0;
        for (qsizetype i = 0; i < 4; ++i) {
            head = head << 16 | (i < id.size() ? id[i].unicode() : 0u);
        }
        rows_.push_back({plainLoopPackedDate(date), head, static_cast<std::uint32_t>(ids_.size()),
                         static_cast<std::uint32_t>(id.size()), *found, value});
        ids_.append(reinterpret_cast<const char16_t*>(id.utf16()),
                    static_cast<std::size_t>(id.size()));
    }

    // Sorted by date, then id; then each bucket's sum, added up.
    std::int64_t sortAndSum() {
        const std::u16string_view ids(ids_);
        std::sort(rows_.begin(), rows_.end(), [ids](const PlainLoopRow& a, const PlainLoopRow& b) {
            if (a.date != b.date) {
                return a.date < b.date;
            }
            if (a.idHead != b.idHead) {
                return a.idHead < b.idHead;
            }
            return ids.substr(a.idAt, a.idSize) < ids.substr(b.idAt, b.idSize);
        });
        std::vector<std::int64_t> sums(static_cast<std::size_t>(buckets_.size()));
        for (const PlainLoopRow& row : rows_) {
            sums[static_cast<std::size_t>(row.bucket)] += row.value;
        }
        std::int64_t total = 0;
        for (const std::int64_t sum : sums) {
            total += sum;
        }
        return total;
    }

private:
    std::vector<PlainLoopRow> rows_;
    std::u16string ids_;
    QHash<QStringView, std::int32_t> buckets_;
};

std::int64_t operationalPlainLoop(const QList<CoreFinancialContribution>& contributions,
                                  const QList<OperationalStayRecord>& stays) {
    PlainLoopTable money(contributions.size());
    for (const CoreFinancialContribution& c : contributions) {
        const std::optional<QString>& category = c.categoryId();
        money.add(c.dateKey(), c.contributionId(), c.amount().minorUnits(),
                  category ? QStringView(*category) : QStringView());
    }
    PlainLoopTable nights(stays.size());
    for (const OperationalStayRecord& stay : stays) {
        const StayNightRange& range = stay.nightRange();
        nights.add(range.checkInDate(), stay.stayId(),
                   range.checkInDate().daysUntil(range.checkOutDate()), stay.propertyId());
    }
    return money.sortAndSum() + nights.sortAndSum();
}

double plainLoopSeconds(const QList<CoreFinancialContribution>& contributions,
                        const QList<OperationalStayRecord>& stays) {
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        const double start = threadCpuSeconds();
        benchmark::DoNotOptimize(operationalPlainLoop(contributions, stays));
        const double took = threadCpuSeconds() - start;
        best = run == 0 ? took : std::min(best, took);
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
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        auto result = OperationalMetricsEngine::calculate(contributions, request, inputs);
        benchmark::DoNotOptimize(result->resultFingerprint());
    }
    const double perIteration =
        (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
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
