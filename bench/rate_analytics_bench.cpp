#include "corvel_engine/comparison/period_factory.h"
#include "corvel_engine/nightly/nightly_allocation_engine.h"
#include "corvel_engine/rates/rate_analytics_engine.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace corvel::engine;

namespace {

constexpr int propertyCount = 100;
constexpr int staysPerProperty = 200;
constexpr int nightsPerStay = 5;  // 100 x 200 x 5 = 100,000 booked nights

LocalDate at(const LocalDate& first, std::int64_t days) {
    return first.addDays(days).value();
}

QString ratePropertyId(int index) {
    return QStringLiteral("property-%1").arg(index, 3, 10, QLatin1Char('0'));
}

// Every third stay has its first night given exactly; the rest is derived.
QList<NightlyAllocation> allocations() {
    const CurrencyCode usd = CurrencyCode::parse(QStringLiteral("USD")).value();
    const CalculationVersion version =
        CalculationVersionRegistry::lookupById(u"nightly-allocation").value();
    const PropertyTimeZoneContext zone =
        PropertyTimeZoneContext::resolve({QStringLiteral("UTC")}, QStringLiteral("UTC")).value();
    const LocalDate first = LocalDate::create(2021, 1, 1).value();
    QList<NightlyAllocation> result;
    for (int p = 0; p < propertyCount; ++p) {
        for (int s = 0; s < staysPerProperty; ++s) {
            const QString stayId = QStringLiteral("stay-%1-%2").arg(p).arg(s);
            const LocalDate checkIn = at(first, s * nightsPerStay);
            QList<NightlyValueLine> exact;
            if (s % 3 == 0) {
                exact.append(NightlyValueLine::authoritative(
                                 Money::fromMinorUnits(usd, 15000).value(),
                                 stayId + QStringLiteral(":exact"), checkIn, ratePropertyId(p),
                                 NightlyValueProvenance::sourceProvidedExact, {}, stayId)
                                 .value());
            }
            const NightlyAllocationRequest request =
                NightlyAllocationRequest::create(
                    Money::fromMinorUnits(usd, 60000 + 101 * s + p).value(), version, usd,
                    QStringLiteral("portfolio-1"), false, ratePropertyId(p),
                    QStringLiteral("request-") + stayId, stayId,
                    StayNightRange::create(checkIn, at(checkIn, nightsPerStay), zone).value(),
                    exact)
                    .value();
            result.append(NightlyAllocationEngine::calculate(request).value());
        }
    }
    return result;
}

RateAnalyticsRequest rateAnalyticsRequest() {
    QList<QString> properties;
    for (int p = 0; p < propertyCount; ++p) {
        properties.append(ratePropertyId(p));
    }
    const ResolvedFinancialScope scope =
        ResolvedFinancialScope::create(
            ArchiveRule::excludeArchived, false, QStringLiteral("portfolio-1"), properties,
            RequestedFinancialScope::create(FinancialScopeKind::portfolio).value())
            .value();
    const LocalDate start = LocalDate::create(2021, 1, 1).value();
    const LocalDate end = LocalDate::create(2023, 12, 31).value();
    const ResolvedPeriod period =
        PeriodFactory::custom(end, PeriodCompleteness::full, start, end).value();
    QList<RatePropertyGroup> groups;
    for (int g = 0; g < 10; ++g) {
        groups.append(RatePropertyGroup::create(QStringLiteral("group-%1").arg(g), false,
                                                properties.mid(g * 10, 12))
                          .value());
    }
    QList<LocalDateTag> tags{LocalDateTag::create(QStringLiteral("festival")).value()};
    QList<LocalDateTagAssignment> assignments;
    for (int p = 0; p < propertyCount; ++p) {
        for (int d = 0; d < 30; ++d) {
            assignments.append(LocalDateTagAssignment::create(
                                   QStringLiteral("tag-%1-%2").arg(p).arg(d), at(start, 180 + d),
                                   ratePropertyId(p), QStringLiteral("festival"))
                                   .value());
        }
    }
    QList<EffectiveWeekendRule> rules;
    for (int p = 0; p < propertyCount; p += 2) {
        rules.append(EffectiveWeekendRule::create(std::nullopt, ratePropertyId(p),
                                                  QStringLiteral("rule-%1").arg(p), at(start, 365),
                                                  {6, 7})
                         .value());
    }
    return RateAnalyticsRequest::create(
               QStringLiteral("rates-bench"),
               CalculationVersionRegistry::lookupById(u"rate-analysis").value(),
               CurrencyCode::parse(QStringLiteral("USD")).value(), ExactRatio::create(1, 2).value(),
               period, groups, scope, assignments, tags, {}, rules)
        .value();
}

// The limit rate analytics is measured against: a plain loop over the same
// allocations that sorts their lines once by night and sums them by month.
std::int64_t ratePlainLoop(const QList<NightlyAllocation>& input) {
    std::vector<std::pair<int, std::int64_t>> nights;
    nights.reserve(static_cast<std::size_t>(propertyCount * staysPerProperty * nightsPerStay));
    for (const NightlyAllocation& allocation : input) {
        for (const NightlyValueLine& line : allocation.effectiveLines()) {
            const LocalDate& night = line.nightDate();
            nights.emplace_back(night.year() * 10000 + night.month() * 100 + night.day(),
                                line.amount().minorUnits());
        }
    }
    std::sort(nights.begin(), nights.end());
    std::int64_t checksum = 0;
    std::int64_t monthSum = 0;
    int month = -1;
    for (const auto& [night, amount] : nights) {
        if (night / 100 != month) {
            checksum ^= monthSum + month;
            monthSum = 0;
            month = night / 100;
        }
        monthSum += amount;
    }
    return checksum ^ monthSum;
}

// CPU time of this thread, in seconds: the machine is shared, so wall time
// would count other processes' turns on the core.
double rateThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Median CPU time of one call of the limit loop, in seconds.
template <class Loop>
double rateLimitSeconds(Loop&& loop) {
    std::vector<double> times;
    for (int run = 0; run < 15; ++run) {
        const double start = rateThreadSeconds();
        loop();
        times.push_back(rateThreadSeconds() - start);
    }
    std::nth_element(times.begin(), times.begin() + 7, times.end());
    return times[7];
}

void BM_RateAnalytics100kNightsLimit(benchmark::State& state) {
    const QList<NightlyAllocation> input = allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ratePlainLoop(input));
    }
}
BENCHMARK(BM_RateAnalytics100kNightsLimit)->Unit(benchmark::kMillisecond);

// Rate analytics over 100,000 booked nights of 100 listings (20,000 stays).
// "x_limit" is its time over the plain loop's, measured in the same run; the
// goal is at most 30.
void BM_RateAnalytics100kNights(benchmark::State& state) {
    const QList<NightlyAllocation> input = allocations();
    const RateAnalyticsRequest request = rateAnalyticsRequest();
    const double limit = rateLimitSeconds([&] { benchmark::DoNotOptimize(ratePlainLoop(input)); });
    const double start = rateThreadSeconds();
    for (auto _ : state) {
        auto result = RateAnalyticsEngine::calculate(input, request);
        benchmark::DoNotOptimize(result);
    }
    const double each = (rateThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * propertyCount *
                            staysPerProperty * nightsPerStay);
    state.counters["limit_ms"] = limit * 1e3;
    state.counters["x_limit"] = each / limit;
}
BENCHMARK(BM_RateAnalytics100kNights)->Unit(benchmark::kMillisecond);

}  // namespace
