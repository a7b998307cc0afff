#pragma once

#include "corvel_engine/comparison/comparison_failure.h"
#include "corvel_engine/comparison/comparison_period_pair.h"

#include <QString>

namespace corvel::engine {

// Builds the two periods of a comparison from the period presets. Period A is
// resolved first; when either period is refused the pair is refused with
// `invalidPeriod` under "comparison_period_pair_<kind>", without the date failure.
class ComparisonPeriodPairFactory {
public:
    ComparisonPeriodPairFactory() = delete;

    // Always succeeds.
    static ComparisonResult<ComparisonPeriodPair> fromResolved(const ResolvedPeriod& periodA,
                                                               const ResolvedPeriod& periodB);
    static ComparisonResult<ComparisonPeriodPair> samePriorYear(const LocalDate& asOf,
                                                                const ResolvedPeriod& period);
    static ComparisonResult<ComparisonPeriodPair> priorEqualDateCount(const LocalDate& asOf,
                                                                      const ResolvedPeriod& period);
    static ComparisonResult<ComparisonPeriodPair> custom(
        const LocalDate& asOf, PeriodCompleteness completenessA, const LocalDate& endA,
        const LocalDate& startA, PeriodCompleteness completenessB, const LocalDate& endB,
        const LocalDate& startB);
    static ComparisonResult<ComparisonPeriodPair> calendarMonths(const LocalDate& asOf, int monthA,
                                                                 int yearA, int monthB, int yearB);
    static ComparisonResult<ComparisonPeriodPair> calendarYears(const LocalDate& asOf, int yearA,
                                                                int yearB);
    static ComparisonResult<ComparisonPeriodPair> monthToDateMonths(const LocalDate& asOf,
                                                                    int monthA, int yearA,
                                                                    int monthB, int yearB);
    static ComparisonResult<ComparisonPeriodPair> yearToDateYears(const LocalDate& asOf, int yearA,
                                                                  int yearB);

private:
    static ComparisonResult<ComparisonPeriodPair> pair(ComparisonPeriodPairKind kind,
                                                       const TemporalResult<ResolvedPeriod>& a,
                                                       const TemporalResult<ResolvedPeriod>& b);
};

}  // namespace corvel::engine
