#pragma once

#include "corvel_engine/comparison/period_factory.h"
#include "corvel_engine/rates/rate_analytics_engine.h"
#include "corvel_engine/tests/nightly/nightly_test_support.h"

namespace corvel::engine::testing {

inline ResolvedFinancialScope portfolioScope(
    const QList<QString>& properties = {"p1", "p2", "p3"}, bool nonAdditive = false,
    ArchiveRule archiveRule = ArchiveRule::excludeArchived) {
    return ResolvedFinancialScope::create(
               archiveRule, nonAdditive, QStringLiteral("portfolio-1"), properties,
               RequestedFinancialScope::create(FinancialScopeKind::portfolio).value())
        .value();
}

inline ResolvedPeriod mayPeriod(const char* start = "2024-05-01", const char* end = "2024-05-31") {
    return PeriodFactory::custom(day(end), PeriodCompleteness::full, day(start), day(end)).value();
}

struct RateConfig {
    ResolvedFinancialScope scope = portfolioScope();
    ResolvedPeriod period = mayPeriod();
    QList<RatePropertyGroup> groups = {};
    QList<LocalDateTag> tags = {};
    QList<LocalDateTagAssignment> assignments = {};
    QList<LocalRateTarget> targets = {};
    QList<EffectiveWeekendRule> rules = {};
    ExactRatio minimumExactCoverage = ExactRatio::create(1, 2).value();
    const char* analyticsId = "rates-1";
};

inline RateAnalyticsOutcome<RateAnalyticsRequest> rateRequestFor(const RateConfig& config) {
    return RateAnalyticsRequest::create(
        QString::fromLatin1(config.analyticsId), registered("rate-analysis"), currency(),
        config.minimumExactCoverage, config.period, config.groups, config.scope, config.assignments,
        config.tags, config.targets, config.rules);
}

inline RateAnalyticsResult ratesFor(const QList<NightlyAllocation>& allocations,
                                    const RateConfig& config = {}) {
    return RateAnalyticsEngine::calculate(allocations, rateRequestFor(config).value()).value();
}

inline LocalDateTag tag(const char* id) {
    return LocalDateTag::create(QString::fromLatin1(id)).value();
}

inline LocalDateTagAssignment tagged(const char* id, const char* tagId, const char* night,
                                     const char* propertyId = "p1") {
    return LocalDateTagAssignment::create(QString::fromLatin1(id), day(night),
                                          QString::fromLatin1(propertyId),
                                          QString::fromLatin1(tagId))
        .value();
}

inline LocalRateTarget target(const char* id, RateDimension dimension, const char* key,
                              std::int64_t perNight, const char* start = "2024-01-01",
                              std::optional<LocalDate> end = std::nullopt) {
    return LocalRateTarget::create(currency(), dimension, QString::fromLatin1(key), end,
                                   QStringLiteral("accommodation_revenue_per_booked_night"),
                                   day(start), QString::fromLatin1(id),
                                   ExactRatio::create(perNight, 1).value())
        .value();
}

inline ExactRatio ratio(std::int64_t numerator, std::int64_t denominator = 1) {
    return ExactRatio::create(numerator, denominator).value();
}

}  // namespace corvel::engine::testing
