#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_no_cost_period.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_validation.h"

namespace corvel::engine {

MortgageReportingNoCostPeriod::MortgageReportingNoCostPeriod(
    domain::DomainId sourceId, std::int64_t sourceRevision, std::int64_t currentSourceRevision,
    MortgageReportingKey key, MortgageReportingPeriod period, bool active,
    domain::DomainId confirmationId, QList<domain::DomainId> supersedes)
    : sourceId_(std::move(sourceId)),
      sourceRevision_(sourceRevision),
      currentSourceRevision_(currentSourceRevision),
      key_(std::move(key)),
      period_(std::move(period)),
      active_(active),
      confirmationId_(std::move(confirmationId)),
      supersedes_(std::move(supersedes)) {
    mortgage_reporting_validation::validateVersion(sourceRevision_);
    mortgage_reporting_validation::validateVersion(currentSourceRevision_);
}

}  // namespace corvel::engine
