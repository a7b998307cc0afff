#include "corvel_engine/comparison/period_factory.h"
#include "corvel_engine/ranking/ranking_engine.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <benchmark/benchmark.h>

#include <QString>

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

// Ranking 500 listings, each result with eight traces.
void BM_Ranking500Listings(benchmark::State& state) {
    const RankingRequest rankingRequest = request();
    for (auto _ : state) {
        auto result = RankingEngine::calculate(rankingRequest);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * listingCount);
}
BENCHMARK(BM_Ranking500Listings)->Unit(benchmark::kMillisecond);

}  // namespace
