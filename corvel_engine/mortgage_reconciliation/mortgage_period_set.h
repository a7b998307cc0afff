#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include <QList>

#include <cstdint>

// Calendar-day arithmetic and period-set operations of mortgage reporting: for the resolver,
// its totals and the planning built on them, not for callers outside this library.
namespace corvel::engine::mortgage_period_set {

// Whole days from 1970-01-01 to the date (negative before it).
std::int64_t epochDay(const domain::LocalDate& date);
// The date of an epoch day; the caller keeps it within 0000-01-01..9999-12-31.
domain::LocalDate fromEpochDay(std::int64_t day);
// The neighbouring calendar dates; the caller keeps them within 0000-01-01..9999-12-31.
domain::LocalDate dayAfter(const domain::LocalDate& date);
domain::LocalDate dayBefore(const domain::LocalDate& date);

// The union of the periods as disjoint, non-adjacent periods in ascending order.
QList<MortgageReportingPeriod> merge(const QList<MortgageReportingPeriod>& periods);
// The days of the base periods that no covering period contains, as disjoint periods in
// ascending order; days that only touch a covering period stay.
QList<MortgageReportingPeriod> gaps(const QList<MortgageReportingPeriod>& base,
                                    const QList<MortgageReportingPeriod>& covering);

}  // namespace corvel::engine::mortgage_period_set
