#include "corvel_engine/comparison/comparison_period_pair_factory.h"

#include "corvel_engine/comparison/period_factory.h"

namespace corvel::engine {

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::pair(
    ComparisonPeriodPairKind kind, const TemporalResult<ResolvedPeriod>& a,
    const TemporalResult<ResolvedPeriod>& b) {
    if (!a || !b) {
        return comparisonRejected(ComparisonFailureCode::invalidPeriod,
                                  QStringLiteral("comparison_period_pair_") + base::enumText(kind));
    }
    return ComparisonPeriodPair(kind, *a, *b);
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::fromResolved(
    const ResolvedPeriod& periodA, const ResolvedPeriod& periodB) {
    return ComparisonPeriodPair(ComparisonPeriodPairKind::explicitResolved, periodA, periodB);
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::samePriorYear(
    const LocalDate& asOf, const ResolvedPeriod& period) {
    return pair(ComparisonPeriodPairKind::samePriorYear, period,
                PeriodFactory::samePriorYear(asOf, period));
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::priorEqualDateCount(
    const LocalDate& asOf, const ResolvedPeriod& period) {
    return pair(ComparisonPeriodPairKind::priorEqualDateCount, period,
                PeriodFactory::priorEqualDateCount(asOf, period));
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::custom(
    const LocalDate& asOf, PeriodCompleteness completenessA, const LocalDate& endA,
    const LocalDate& startA, PeriodCompleteness completenessB, const LocalDate& endB,
    const LocalDate& startB) {
    return pair(ComparisonPeriodPairKind::custom,
                PeriodFactory::custom(asOf, completenessA, startA, endA),
                PeriodFactory::custom(asOf, completenessB, startB, endB));
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::calendarMonths(
    const LocalDate& asOf, int monthA, int yearA, int monthB, int yearB) {
    return pair(ComparisonPeriodPairKind::calendarMonths,
                PeriodFactory::calendarMonth(asOf, monthA, yearA),
                PeriodFactory::calendarMonth(asOf, monthB, yearB));
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::calendarYears(
    const LocalDate& asOf, int yearA, int yearB) {
    return pair(ComparisonPeriodPairKind::calendarYears, PeriodFactory::calendarYear(asOf, yearA),
                PeriodFactory::calendarYear(asOf, yearB));
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::monthToDateMonths(
    const LocalDate& asOf, int monthA, int yearA, int monthB, int yearB) {
    return pair(ComparisonPeriodPairKind::monthToDateMonths,
                PeriodFactory::monthToDate(asOf, monthA, yearA),
                PeriodFactory::monthToDate(asOf, monthB, yearB));
}

ComparisonResult<ComparisonPeriodPair> ComparisonPeriodPairFactory::yearToDateYears(
    const LocalDate& asOf, int yearA, int yearB) {
    return pair(ComparisonPeriodPairKind::yearToDateYears, PeriodFactory::yearToDate(asOf, yearA),
                PeriodFactory::yearToDate(asOf, yearB));
}

}  // namespace corvel::engine
