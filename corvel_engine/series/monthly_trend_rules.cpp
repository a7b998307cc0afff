#include "corvel_engine/series/monthly_trend_rules.h"

#include "corvel_engine/scalars/scalar_bounds.h"

namespace corvel::engine {

ExactRatio MonthlyTrendRules::exactValueOf(const FinancialValue& value) {
    if (const auto* money = value.asMoney()) {
        return ExactRatio::create(toBigInt(money->money().minorUnits()), 1).value();
    }
    if (const auto* count = value.asCount()) {
        return ExactRatio::create(toBigInt(count->count()), 1).value();
    }
    if (const auto* perCount = value.asMoneyPerCount()) {
        return ExactRatio::create(toBigInt(perCount->moneyNumerator().minorUnits()),
                                  toBigInt(perCount->denominatorCount()))
            .value();
    }
    return value.asRatio()->ratio();
}

namespace {

struct TrendCandidate {
    const CoreMonthlySeriesPoint* point;
    ExactRatio value;
};

// Equal values keep the earlier month, then the smaller metric id.
bool earlier(const TrendCandidate& a, const TrendCandidate& b, const QString& metricA,
             const QString& metricB) {
    const int byMonth = a.point->month().compareTo(b.point->month());
    return byMonth < 0 || (byMonth == 0 && metricA < metricB);
}

}  // namespace

MonthlyTrendExtrema MonthlyTrendRules::selectCore(const CoreMonthlySeries& series) {
    const CoreMetricsRequest& templ = series.request().templateRequest();
    const FinancialMetricDefinition& definition = templ.metricRequest().definition();
    const QString& metricId = definition.metricId();
    MonthlyTrendExtrema extrema{.sourceSeriesFingerprint = series.seriesFingerprint(),
                                .metricId = metricId,
                                .best = std::nullopt,
                                .weakest = std::nullopt,
                                .eligibleMonthIds = {},
                                .excludedMonthIds = {},
                                .qualityCode = QStringLiteral("unavailable")};
    QList<TrendCandidate> candidates;
    for (const CoreMonthlySeriesPoint& point : series.points()) {
        if (point.hasSufficientMetricCoverage()) {
            candidates.append({&point, exactValueOf(*point.calculation().metricResult().value())});
        } else {
            extrema.excludedMonthIds.append(point.month().id());
        }
    }
    // The points are in month order and share one metric: already the stable order.
    if (candidates.isEmpty()) {
        return extrema;
    }
    const TrendCandidate* best = &candidates.first();
    const TrendCandidate* weakest = &candidates.first();
    for (const TrendCandidate& candidate : candidates) {
        extrema.eligibleMonthIds.append(candidate.point->month().id());
        const int againstBest = candidate.value.compareTo(best->value);
        if (againstBest > 0 ||
            (againstBest == 0 && earlier(candidate, *best, metricId, metricId))) {
            best = &candidate;
        }
        const int againstWeakest = candidate.value.compareTo(weakest->value);
        if (againstWeakest < 0 ||
            (againstWeakest == 0 && earlier(candidate, *weakest, metricId, metricId))) {
            weakest = &candidate;
        }
    }
    const MetricUnit unit = definition.unit();
    const bool moneyUnit = unit == MetricUnit::money || unit == MetricUnit::moneyPerNight ||
                           unit == MetricUnit::moneyPerStay;
    const auto selection = [&](MonthlyExtremumKind kind, const TrendCandidate& chosen) {
        return MonthlyTrendSelection{
            .kind = kind,
            .month = chosen.point->month(),
            .metricId = metricId,
            .unit = unit,
            .currencyCode =
                moneyUnit ? std::optional<CurrencyCode>(templ.currency()) : std::nullopt,
            .exactValue = chosen.value,
            .sourceResultFingerprint = chosen.point->calculation().resultFingerprint()};
    };
    extrema.best = selection(MonthlyExtremumKind::best, *best);
    extrema.weakest = selection(MonthlyExtremumKind::weakest, *weakest);
    extrema.qualityCode = QStringLiteral("complete");
    return extrema;
}

}  // namespace corvel::engine
