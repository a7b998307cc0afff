#pragma once

#include "corvel_domain/mortgage/mortgage_record_input.h"

#include <QString>

#include <expected>

namespace corvel::engine {

// Checks that every rental-use entry of a mortgage input is well formed, shares an amount of the
// same input over its exact dates, and carries the allocated amount that its ratio gives under
// the "money-types" bounded-factor rounding. Any breach is "mortgage_rental_use_invalid", never
// saying which rule failed; the input's currency must be known even without entries.
std::expected<void, QString> requireMortgageRentalUseIntegrity(
    const domain::MortgageRecordInput& input);

}  // namespace corvel::engine
