#pragma once

#include "corvel_engine/time/resolved_period.h"

#include <optional>

namespace corvel::engine {

// Resolves the period presets into calendar dates. Every operation records the
// given as-of date in the period; the to-date and prior presets also explain in
// their metadata how the range was derived from its reference.
class PeriodFactory {
public:
    PeriodFactory() = delete;

    // The whole month, full and fixed; a bad month or year is `dateOutOfRange`
    // under "period_calendar_month".
    static TemporalResult<ResolvedPeriod> calendarMonth(const LocalDate& asOf, int month, int year);
    // 1 January to 31 December, full and fixed ("period_calendar_year").
    static TemporalResult<ResolvedPeriod> calendarYear(const LocalDate& asOf, int year);
    // The given dates and completeness, fixed; a start after the end is
    // `invalidDateRange` under "period_custom".
    static TemporalResult<ResolvedPeriod> custom(const LocalDate& asOf,
                                                 PeriodCompleteness completeness,
                                                 const LocalDate& start, const LocalDate& end);
    // From day 1 of the target month to the as-of day moved into it (lowered to
    // fit); the target defaults to the as-of month and year. Rolling; full only
    // when the cutoff is the month's last day.
    static TemporalResult<ResolvedPeriod> monthToDate(const LocalDate& asOf,
                                                      std::optional<int> targetMonth = std::nullopt,
                                                      std::optional<int> targetYear = std::nullopt);
    // From 1 January of the target year to the as-of date moved into it.
    static TemporalResult<ResolvedPeriod> yearToDate(const LocalDate& asOf,
                                                     std::optional<int> targetYear = std::nullopt);
    // The same dates one year earlier, 29 February lowered to the 28th.
    static TemporalResult<ResolvedPeriod> samePriorYear(const LocalDate& asOf,
                                                        const ResolvedPeriod& period);
    // The equally long span that ends the day before the period starts.
    static TemporalResult<ResolvedPeriod> priorEqualDateCount(const LocalDate& asOf,
                                                              const ResolvedPeriod& period);
};

}  // namespace corvel::engine
