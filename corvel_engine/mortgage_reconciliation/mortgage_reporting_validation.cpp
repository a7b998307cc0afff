#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_validation.h"

#include "corvel_engine/scalars/money.h"

#include <stdexcept>

namespace corvel::engine::mortgage_reporting_validation {

void validateVersion(std::int64_t revision) {
    if (revision <= 0) {
        throw std::invalid_argument("mortgage_reporting_invalid_source_version");
    }
}

void validateMoney(const std::optional<std::int64_t>& amountMinor,
                   const MortgageReportingKey& key) {
    if (!amountMinor) {
        return;
    }
    const ScalarResult<CurrencyCode> currency = CurrencyCode::parse(key.currencyCode());
    if (!currency || !Money::fromMinorUnits(*currency, *amountMinor)) {
        throw std::invalid_argument("mortgage_reporting_invalid_money");
    }
}

}  // namespace corvel::engine::mortgage_reporting_validation
