#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_issue.h"

#include "corvel_base/numbers/big_integer.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Exact sums of reporting amounts: a result past the signed 64-bit range becomes missing with
// an `amountOverflow` issue, never wrapped. Each throws std::invalid_argument
// "mortgage_reporting_invalid_currency" when the currency parser refuses the code.
namespace corvel::engine::mortgage_reporting_amounts {

std::optional<std::int64_t> checked(const base::BigInteger& value, const QString& currencyCode,
                                    QList<MortgageReportingIssue>& issues);
// Missing, without an issue, when any value is missing; the sum of no values is 0.
std::optional<std::int64_t> sum(const QList<std::optional<std::int64_t>>& values,
                                const QString& currencyCode, QList<MortgageReportingIssue>& issues);
// a - b; missing when either is.
std::optional<std::int64_t> difference(const std::optional<std::int64_t>& a,
                                       const std::optional<std::int64_t>& b,
                                       const QString& currencyCode,
                                       QList<MortgageReportingIssue>& issues);

}  // namespace corvel::engine::mortgage_reporting_amounts
