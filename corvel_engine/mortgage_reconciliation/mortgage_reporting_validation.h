#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"

#include <cstdint>
#include <optional>

// The checks shared by the constructors of the reporting input records.
namespace corvel::engine::mortgage_reporting_validation {

// Throws std::invalid_argument "mortgage_reporting_invalid_source_version" unless above 0.
void validateVersion(std::int64_t revision);
// Throws std::invalid_argument "mortgage_reporting_invalid_money" unless the amount is
// missing or forms money of the key's currency.
void validateMoney(const std::optional<std::int64_t>& amountMinor, const MortgageReportingKey& key);

}  // namespace corvel::engine::mortgage_reporting_validation
