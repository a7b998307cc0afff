#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_annual_confirmation.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_validation.h"

namespace corvel::engine {

MortgageReportingAnnualConfirmation::MortgageReportingAnnualConfirmation(
    domain::DomainId sourceId, std::int64_t sourceRevision, std::int64_t currentSourceRevision,
    MortgageReportingKey key, MortgageReportingPeriod period,
    std::optional<std::int64_t> amountMinor, std::optional<std::int64_t> allocatedMinor,
    bool active, domain::DomainId confirmationId, QList<domain::DomainId> supersedes,
    std::optional<QString> allocationVersion)
    : sourceId_(std::move(sourceId)),
      sourceRevision_(sourceRevision),
      currentSourceRevision_(currentSourceRevision),
      key_(std::move(key)),
      period_(std::move(period)),
      amountMinor_(amountMinor),
      allocatedMinor_(allocatedMinor),
      allocationVersion_(std::move(allocationVersion)),
      active_(active),
      confirmationId_(std::move(confirmationId)),
      supersedes_(std::move(supersedes)) {
    mortgage_reporting_validation::validateVersion(sourceRevision_);
    mortgage_reporting_validation::validateVersion(currentSourceRevision_);
    mortgage_reporting_validation::validateMoney(amountMinor_, key_);
    mortgage_reporting_validation::validateMoney(allocatedMinor_, key_);
}

}  // namespace corvel::engine
