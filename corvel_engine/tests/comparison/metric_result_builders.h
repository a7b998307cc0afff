#pragma once

#include "corvel_engine/comparison/period_factory.h"
#include "corvel_engine/results/financial_metric_result.h"
#include "corvel_engine/tests/nightly/nightly_test_support.h"

#include <optional>

namespace corvel::engine::testing {

inline ResolvedPeriod monthPeriod(int month, int year = 2024,
                                  PeriodCompleteness completeness = PeriodCompleteness::full) {
    const ResolvedPeriod calendar =
        PeriodFactory::calendarMonth(day("2024-12-31"), month, year).value();
    if (completeness == PeriodCompleteness::full) {
        return calendar;
    }
    return PeriodFactory::custom(day("2024-12-31"), completeness, calendar.range().start(),
                                 calendar.range().end())
        .value();
}

inline RequestedFinancialPeriod requestedFor(const ResolvedPeriod& period) {
    const bool custom = period.preset() == PeriodPreset::custom;
    return RequestedFinancialPeriod::create(
               period.preset(), period.source(), period.resolvedAsOfDate(),
               custom ? std::optional(period.range().start()) : std::nullopt,
               custom ? std::optional(period.range().end()) : std::nullopt)
        .value();
}

inline ResolvedFinancialScope scopeOf(FinancialScopeKind kind, const QList<QString>& targets,
                                      const QList<QString>& properties,
                                      const QList<QString>& groups = {}, bool nonAdditive = false,
                                      const QList<QString>& overlaps = {},
                                      ArchiveRule rule = ArchiveRule::excludeArchived,
                                      const char* portfolioId = "portfolio-1") {
    return ResolvedFinancialScope::create(
               rule, nonAdditive, QString::fromLatin1(portfolioId), properties,
               RequestedFinancialScope::create(kind, targets).value(), groups, overlaps)
        .value();
}

struct ResultRecipe {
    const char* metricId = "gross_revenue";
    FinancialBasis basis = FinancialBasis::basisIndependent;
    ResolvedFinancialScope scope = scopeOf(FinancialScopeKind::portfolio, {}, {"p1", "p2"});
    ResolvedPeriod period = monthPeriod(1);
    std::optional<FinancialValue> value = std::nullopt;
    const char* quality = "complete";
    const char* resultId = "result-1";
    std::optional<QString> categoryId = std::nullopt;
    QList<FinancialNotice> warnings = {};
    QList<FinancialTrace> contributions = {};
    QList<FinancialTrace> exclusions = {};
};

inline FinancialMetricResult metricResult(const ResultRecipe& recipe) {
    const FinancialMetricRequest request =
        FinancialMetricRequest::create(
            recipe.basis, registered("financial-metrics"), QString::fromLatin1(recipe.metricId),
            QStringLiteral("request-") + QString::fromLatin1(recipe.resultId),
            requestedFor(recipe.period), recipe.period, recipe.scope, recipe.categoryId)
            .value();
    return FinancialMetricResult::create(FinancialMetricResultFields{
                                             QString::fromLatin1(recipe.resultId),
                                             request,
                                             QString::fromLatin1(recipe.quality),
                                             recipe.value,
                                             recipe.warnings,
                                             {},
                                             recipe.contributions,
                                             recipe.exclusions,
                                         })
        .value();
}

inline FinancialValue moneyValue(std::int64_t minorUnits, const char* code = "USD") {
    return MoneyFinancialValue(money(minorUnits, code));
}

inline FinancialValue ratioValue(std::int64_t numerator, std::int64_t denominator = 1) {
    return RatioFinancialValue(ExactRatio::create(numerator, denominator).value());
}

inline FinancialValue countValue(std::int64_t count) {
    return CountFinancialValue(count);
}

inline FinancialValue perNightValue(std::int64_t minorUnits, std::int64_t nights) {
    return MoneyPerCountFinancialValue::create(base::BigInteger(nights), money(minorUnits),
                                               MetricUnit::moneyPerNight)
        .value();
}

}  // namespace corvel::engine::testing
