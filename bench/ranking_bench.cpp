#include "corvel_engine/comparison/period_factory.h"
#include "corvel_engine/ranking/ranking_engine.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace corvel::engine;

namespace {

constexpr int listingCount = 500;
constexpr int tracesPerListing = 8;

QString listingId(int index) {
    return QStringLiteral("listing-%1").arg(index, 3, 10, QLatin1Char('0'));
}

// 500 listings, each with its own gross revenue for January 2024 and eight
// income traces; a tenth are archived, a few have no result, values repeat so
// that ties occur.
RankingRequest request() {
    const CurrencyCode usd = CurrencyCode::parse(QStringLiteral("USD")).value();
    const CalculationVersion metrics =
        CalculationVersionRegistry::lookupById(u"financial-metrics").value();
    const LocalDate asOf = LocalDate::create(2024, 1, 31).value();
    const ResolvedPeriod period = PeriodFactory::calendarMonth(asOf, 1, 2024).value();
    const RequestedFinancialPeriod requested =
        RequestedFinancialPeriod::create(PeriodPreset::calendarMonth, PeriodSource::fixed, asOf)
            .value();
    QList<QString> ids;
    QList<RankingEntityInput> entities;
    for (int i = 0; i < listingCount; ++i) {
        const QString id = listingId(i);
        ids.append(id);
        std::optional<FinancialMetricResult> result;
        if (i % 50 != 7) {
            const ResolvedFinancialScope own =
                ResolvedFinancialScope::create(
                    ArchiveRule::excludeArchived, false, QStringLiteral("portfolio-1"), {id},
                    RequestedFinancialScope::create(FinancialScopeKind::property, {id}).value())
                    .value();
            const FinancialMetricRequest metricRequest =
                FinancialMetricRequest::create(
                    FinancialBasis::basisIndependent, metrics, QStringLiteral("gross_revenue"),
                    QStringLiteral("request-") + id, requested, period, own)
                    .value();
            QList<FinancialTrace> traces;
            for (int t = 0; t < tracesPerListing; ++t) {
                traces.append(FinancialTrace::create(
                                  FinancialTraceFields{
                                      .calculationVersion = metrics,
                                      .effectiveDate = LocalDate::create(2024, 1, 1 + t).value(),
                                      .identity = ContributionIdentity::direct,
                                      .propertyId = id,
                                      .reason = TraceReason::includedDirect,
                                      .recordId = QStringLiteral("income-%1-%2").arg(i).arg(t),
                                      .recordType = QStringLiteral("income_record"),
                                      .signedAmount = Money::fromMinorUnits(usd, 1000 + i).value(),
                                  })
                                  .value());
            }
            result = FinancialMetricResult::create(
                         FinancialMetricResultFields{
                             QStringLiteral("result-") + id,
                             metricRequest,
                             QStringLiteral("complete"),
                             MoneyFinancialValue(
                                 Money::fromMinorUnits(usd, 100000 + (i * 37) % 211).value()),
                             {},
                             {},
                             traces,
                             {},
                         })
                         .value();
        }
        entities.append(RankingEntityInput::create(
                            i % 10 == 3, QStringLiteral("Listing  %1").arg(i), id, {}, result)
                            .value());
    }
    const ResolvedFinancialScope scope =
        ResolvedFinancialScope::create(
            ArchiveRule::excludeArchived, false, QStringLiteral("portfolio-1"), ids,
            RequestedFinancialScope::create(FinancialScopeKind::selectedProperties, ids).value())
            .value();
    return RankingRequest::create(
               FinancialBasis::basisIndependent,
               CalculationVersionRegistry::lookupById(u"ranking").value(), std::nullopt, usd,
               RankingDirection::descending, entities, RankingEntityKind::property,
               QStringLiteral("gross_revenue"),
               RankingQualitySelection::create({QStringLiteral("complete")}).value(),
               QStringLiteral("ranking-bench"), requested, period, scope)
        .value();
}

// The limit the ranking is measured against: a plain loop over the same input
// that sorts the listings once by their name key and sums each one's traces.
std::int64_t rankingPlainLoop(const RankingRequest& rankingRequest) {
    std::vector<const RankingEntityInput*> entities;
    entities.reserve(static_cast<std::size_t>(rankingRequest.entities().size()));
    for (const RankingEntityInput& entity : rankingRequest.entities()) {
        entities.push_back(&entity);
    }
    std::sort(entities.begin(), entities.end(), [](const auto* a, const auto* b) {
        return a->normalizedSortName() < b->normalizedSortName();
    });
    std::int64_t checksum = 0;
    std::int64_t position = 0;
    for (const RankingEntityInput* entity : entities) {
        ++position;
        if (!entity->metricResult()) {
            continue;
        }
        std::int64_t sum = 0;
        for (const FinancialTrace& trace : entity->metricResult()->contributions()) {
            sum += trace.signedAmount() ? trace.signedAmount()->minorUnits() : 0;
        }
        checksum += sum * position;
    }
    return checksum;
}

// CPU time of this thread, in seconds: the machine is shared, so wall time
// would count other processes' turns on the core.
double rankingThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Median CPU time of one call of the limit loop, in seconds.
template <class Loop>
double rankingLimitSeconds(Loop&& loop) {
    std::vector<double> times;
    for (int run = 0; run < 31; ++run) {
        const double start = rankingThreadSeconds();
        loop();
        times.push_back(rankingThreadSeconds() - start);
    }
    std::nth_element(times.begin(), times.begin() + 15, times.end());
    return times[15];
}

void BM_Ranking500ListingsLimit(benchmark::State& state) {
    const RankingRequest rankingRequest = request();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rankingPlainLoop(rankingRequest));
    }
}
BENCHMARK(BM_Ranking500ListingsLimit)->Unit(benchmark::kMillisecond);

// Ranking 500 listings, each result with eight traces. "x_limit" is the
// ranking's time over the plain loop's, measured in the same run; the goal is
// at most 30.
void BM_Ranking500Listings(benchmark::State& state) {
    const RankingRequest rankingRequest = request();
    const double limit =
        rankingLimitSeconds([&] { benchmark::DoNotOptimize(rankingPlainLoop(rankingRequest)); });
    const double start = rankingThreadSeconds();
    for (auto _ : state) {
        auto result = RankingEngine::calculate(rankingRequest);
        benchmark::DoNotOptimize(result);
    }
    const double each = (rankingThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * listingCount);
    state.counters["limit_ms"] = limit * 1e3;
    state.counters["x_limit"] = each / limit;
}
BENCHMARK(BM_Ranking500Listings)->Unit(benchmark::kMillisecond);

// Making the request writes its canonical text and source digests once; this
// is the whole cost of a ranking from its inputs.
void BM_Ranking500ListingsWithRequest(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const RankingRequest source = request();
        state.ResumeTiming();
        auto made = RankingRequest::create(
            source.basis(), source.calculationVersion(), source.categoryId(), source.currencyCode(),
            source.direction(), source.entities(), source.entityKind(), source.metric().metricId(),
            source.qualitySelection(), source.rankingId(), source.requestedPeriod(),
            source.resolvedPeriod(), source.resolvedScope());
        auto result = RankingEngine::calculate(*made);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Ranking500ListingsWithRequest)->Unit(benchmark::kMillisecond);

}  // namespace
