#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"

#include "corvel_domain/core/domain_id.h"

namespace corvel::engine {

// An ordinary expense that counts a confirmed yearly mortgage cost a second time.
struct MortgageLegacyCollision {
    // The reporting key of the confirmed yearly amount.
    MortgageReportingKey key;
    domain::DomainId expenseId;

    friend bool operator==(const MortgageLegacyCollision&,
                           const MortgageLegacyCollision&) = default;
};

}  // namespace corvel::engine
