#pragma once

// Small builders shared by the metric engine tests: dates, money, periods,
// scopes and metric requests with sensible defaults.

#include "corvel_engine/contracts/financial_metric_request.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/version/calculation_version_registry.h"
#include "test_support/qt_test_printers.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine::fixtures {

inline LocalDate date(int year, int month, int day) {
    return LocalDate::create(year, month, day).value();
}

inline CurrencyCode currency(const char* code = "USD") {
    return CurrencyCode::parse(QString::fromLatin1(code)).value();
}

inline Money money(std::int64_t minorUnits, const char* code = "USD") {
    return Money::fromMinorUnits(currency(code), minorUnits).value();
}

inline CalculationVersion metricsVersion() {
    return CalculationVersionRegistry::lookupById(u"financial-metrics").value();
}

inline InclusiveDateRange range(const LocalDate& start, const LocalDate& end) {
    return InclusiveDateRange::create(start, end).value();
}

inline ResolvedPeriod customPeriod(const LocalDate& start, const LocalDate& end,
                                   PeriodCompleteness completeness = PeriodCompleteness::full,
                                   std::optional<LocalDate> asOf = std::nullopt) {
    return ResolvedPeriod::create(PeriodPreset::custom, PeriodSource::fixed, range(start, end),
                                  completeness, std::nullopt, asOf.value_or(end))
        .value();
}

inline RequestedFinancialPeriod requestedCustom(const LocalDate& start, const LocalDate& end,
                                                std::optional<LocalDate> asOf = std::nullopt) {
    return RequestedFinancialPeriod::create(PeriodPreset::custom, PeriodSource::fixed,
                                            asOf.value_or(end), start, end)
        .value();
}

inline ResolvedFinancialScope portfolioScope(const QList<QString>& propertyIds = {"p1", "p2"},
                                             ArchiveRule rule = ArchiveRule::excludeArchived,
                                             const QString& portfolioId = "pf1") {
    return ResolvedFinancialScope::create(
               rule, false, portfolioId, propertyIds,
               RequestedFinancialScope::create(FinancialScopeKind::portfolio).value())
        .value();
}

inline ResolvedFinancialScope propertyScope(const QString& propertyId = "p1",
                                            ArchiveRule rule = ArchiveRule::excludeArchived) {
    return ResolvedFinancialScope::create(
               rule, false, "pf1", {propertyId},
               RequestedFinancialScope::create(FinancialScopeKind::property, {propertyId}).value())
        .value();
}

inline ResolvedFinancialScope groupScope(const QString& groupId,
                                         const QList<QString>& propertyIds) {
    return ResolvedFinancialScope::create(
               ArchiveRule::excludeArchived, false, "pf1", propertyIds,
               RequestedFinancialScope::create(FinancialScopeKind::propertyGroup, {groupId})
                   .value(),
               {groupId})
        .value();
}

struct MetricRequestShape {
    QString metricId;
    FinancialBasis basis = FinancialBasis::basisIndependent;
    ResolvedFinancialScope scope = portfolioScope();
    LocalDate start = date(2024, 1, 1);
    LocalDate end = date(2024, 1, 31);
    PeriodCompleteness completeness = PeriodCompleteness::full;
    std::optional<QString> categoryId = std::nullopt;
    QString requestId = "req-1";
};

inline FinancialMetricRequest metricRequest(const MetricRequestShape& shape) {
    return FinancialMetricRequest::create(shape.basis, metricsVersion(), shape.metricId,
                                          shape.requestId, requestedCustom(shape.start, shape.end),
                                          customPeriod(shape.start, shape.end, shape.completeness),
                                          shape.scope, shape.categoryId)
        .value();
}

}  // namespace corvel::engine::fixtures
