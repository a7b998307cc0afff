#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/mortgage/mortgage_category_amount.h"

#include <QList>

#include <cstdint>
#include <optional>

// Shared steps of the mortgage planning, not for callers outside this library.
namespace corvel::engine::mortgage_planning_support {

// Exact sum: absent when any value is absent or the sum lies outside the signed 64-bit range;
// intermediate sums may exceed it. The sum of no values is 0.
std::optional<std::int64_t> sum(const QList<std::optional<std::int64_t>>& values);

// The coverage of a yearly cost; throws std::invalid_argument
// "mortgage_reporting_invalid_period" when it ends before it starts.
MortgageReportingPeriod coverage(const domain::MortgageCategoryAmount& amount);

// Whether the periods, laid end to end without overlap or gap, cover the target: the first
// starts on or before the target, each next one on the day after the previous end, and the
// last ends on or after the target.
bool covers(QList<MortgageReportingPeriod> periods, const MortgageReportingPeriod& target);

}  // namespace corvel::engine::mortgage_planning_support
