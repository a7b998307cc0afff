#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_amounts.h"

#include "corvel_engine/scalars/money.h"

#include <stdexcept>

namespace corvel::engine::mortgage_reporting_amounts {

std::optional<std::int64_t> checked(const base::BigInteger& value, const QString& currencyCode,
                                    QList<MortgageReportingIssue>& issues) {
    const ScalarResult<CurrencyCode> currency = CurrencyCode::parse(currencyCode);
    if (!currency) {
        throw std::invalid_argument("mortgage_reporting_invalid_currency");
    }
    const ScalarResult<Money> money = Money::fromBigIntMinorUnits(*currency, value);
    if (!money) {
        issues.append(MortgageReportingIssue(MortgageReportingIssueCode::amountOverflow));
        return std::nullopt;
    }
    return money->minorUnits();
}

std::optional<std::int64_t> sum(const QList<std::optional<std::int64_t>>& values,
                                const QString& currencyCode,
                                QList<MortgageReportingIssue>& issues) {
    base::BigInteger total(0);
    for (const std::optional<std::int64_t>& value : values) {
        if (!value) {
            return std::nullopt;
        }
        total += base::BigInteger(*value);
    }
    return checked(total, currencyCode, issues);
}

std::optional<std::int64_t> difference(const std::optional<std::int64_t>& a,
                                       const std::optional<std::int64_t>& b,
                                       const QString& currencyCode,
                                       QList<MortgageReportingIssue>& issues) {
    if (!a || !b) {
        return std::nullopt;
    }
    return checked(base::BigInteger(*a) - base::BigInteger(*b), currencyCode, issues);
}

}  // namespace corvel::engine::mortgage_reporting_amounts
