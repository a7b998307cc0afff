#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_issue.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_vocabulary.h"

#include "corvel_domain/core/domain_id.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// Days of the reporting period for which a property has no confirmed or reviewed coverage in
// the category of the groups it was found in: a maximal run.
struct MortgageReportingCoverageGap {
    domain::DomainId propertyId;
    MortgageReportingPeriod period;

    friend bool operator==(const MortgageReportingCoverageGap&,
                           const MortgageReportingCoverageGap&) = default;
};

// The groups of one currency (optionally one category) of a reporting result condensed.
struct MortgageReportingAggregate {
    MortgageReportingStatus status;
    // Missing when no group was selected or any selected group's value is missing.
    std::optional<std::int64_t> reportingMinor;
    std::optional<std::int64_t> allocatedMinor;
    QList<MortgageReportingCoverageGap> coverageGaps;
    // The selected groups' issues, group by group, then the totals' own overflow issues.
    QList<MortgageReportingIssue> issues;
};

}  // namespace corvel::engine
