#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// An estimated cost amount of a monthly statement, based on the statement itself or on another
// record. Reporting only hands estimates on to planning.
class MortgageReportingEstimate {
public:
    // Throws std::invalid_argument: "mortgage_reporting_invalid_source_version" for a revision
    // below 1 (the statement's first, then the basis's), then "mortgage_reporting_invalid_money"
    // for an amount that is not money of the key's currency (amount first, then the allocated
    // part).
    MortgageReportingEstimate(domain::DomainId sourceId, std::int64_t sourceRevision,
                              MortgageReportingKey key, MortgageReportingPeriod period,
                              std::int64_t amountMinor, domain::DomainId basisSourceId,
                              std::int64_t basisSourceRevision, bool basisCurrent,
                              std::optional<std::int64_t> allocatedMinor,
                              std::optional<QString> allocationVersion);

    const domain::DomainId& sourceId() const { return sourceId_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    const MortgageReportingKey& key() const { return key_; }
    const MortgageReportingPeriod& period() const { return period_; }
    std::int64_t amountMinor() const { return amountMinor_; }
    // The record the estimate is based on: the statement itself for a projection.
    const domain::DomainId& basisSourceId() const { return basisSourceId_; }
    std::int64_t basisSourceRevision() const { return basisSourceRevision_; }
    // Whether the basis record is still current at its revision, as the builder decided.
    bool basisCurrent() const { return basisCurrent_; }
    const std::optional<std::int64_t>& allocatedMinor() const { return allocatedMinor_; }
    const std::optional<QString>& allocationVersion() const { return allocationVersion_; }

private:
    domain::DomainId sourceId_;
    std::int64_t sourceRevision_;
    MortgageReportingKey key_;
    MortgageReportingPeriod period_;
    std::int64_t amountMinor_;
    domain::DomainId basisSourceId_;
    std::int64_t basisSourceRevision_;
    bool basisCurrent_;
    std::optional<std::int64_t> allocatedMinor_;
    std::optional<QString> allocationVersion_;
};

}  // namespace corvel::engine
