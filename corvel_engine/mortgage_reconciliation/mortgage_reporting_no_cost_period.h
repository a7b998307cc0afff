#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include <QList>

#include <cstdint>

namespace corvel::engine {

// A reviewed span of a yearly cost document in which the key had no cost; reporting treats it
// as a confirmation of amount 0.
class MortgageReportingNoCostPeriod {
public:
    // Throws std::invalid_argument "mortgage_reporting_invalid_source_version" for either
    // revision below 1, the reviewed one first. `supersedes` keeps its order and repeats.
    MortgageReportingNoCostPeriod(domain::DomainId sourceId, std::int64_t sourceRevision,
                                  std::int64_t currentSourceRevision, MortgageReportingKey key,
                                  MortgageReportingPeriod period, bool active,
                                  domain::DomainId confirmationId,
                                  QList<domain::DomainId> supersedes);

    const domain::DomainId& sourceId() const { return sourceId_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    std::int64_t currentSourceRevision() const { return currentSourceRevision_; }
    const MortgageReportingKey& key() const { return key_; }
    const MortgageReportingPeriod& period() const { return period_; }
    bool active() const { return active_; }
    const domain::DomainId& confirmationId() const { return confirmationId_; }
    const QList<domain::DomainId>& supersedes() const { return supersedes_; }

private:
    domain::DomainId sourceId_;
    std::int64_t sourceRevision_;
    std::int64_t currentSourceRevision_;
    MortgageReportingKey key_;
    MortgageReportingPeriod period_;
    bool active_;
    domain::DomainId confirmationId_;
    QList<domain::DomainId> supersedes_;
};

}  // namespace corvel::engine
