#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_issue.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_planning_vocabulary.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// The planning totals of one currency, in minor units; an absent amount is unknown.
struct MortgagePlanningAggregate {
    // Included pieces other than principal; absent under a blocking issue.
    std::optional<std::int64_t> costBasisMinor;
    std::optional<std::int64_t> principalMinor;
    std::optional<std::int64_t> costMinor;
    // Rental-use part of the cost basis; absent under a blocking issue.
    std::optional<std::int64_t> allocatedMinor;
    std::optional<std::int64_t> escrowEstimateMinor;
    // The reporting amount of the same currency.
    std::optional<std::int64_t> categoryMinor;
    MortgagePlanningStatus status;
    QList<MortgagePlanningIssue> issues;
};

}  // namespace corvel::engine
