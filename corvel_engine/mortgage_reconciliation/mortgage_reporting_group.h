#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_contribution.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_estimate.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_issue.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_vocabulary.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// What one reporting key amounts to over a reporting period.
struct MortgageReportingGroup {
    MortgageReportingKey key;
    MortgageReportingStatus status;
    std::optional<std::int64_t> paidMinor;
    std::optional<std::int64_t> reportingMinor;
    // Reporting minus paid.
    std::optional<std::int64_t> differenceMinor;
    std::optional<std::int64_t> allocatedMinor;
    // A payment of the key is dated in the period (counted before deduplication).
    bool hasPayments;
    QList<MortgageReportingPiece> pieces;
    // Expected days no attributed confirmation covers: disjoint, ascending.
    QList<MortgageReportingPeriod> uncoveredPeriods;
    QList<MortgageReportingIssue> issues;
    QList<MortgageReportingEstimate> estimates;
    // Filled only by the statement interest review; when set it alone counts as the group's
    // coverage in the totals.
    QList<MortgageReportingPeriod> reviewedStatementCoverage = {};
};

}  // namespace corvel::engine
