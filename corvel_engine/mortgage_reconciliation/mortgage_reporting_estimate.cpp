#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_estimate.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_validation.h"

namespace corvel::engine {

MortgageReportingEstimate::MortgageReportingEstimate(
    domain::DomainId sourceId, std::int64_t sourceRevision, MortgageReportingKey key,
    MortgageReportingPeriod period, std::int64_t amountMinor, domain::DomainId basisSourceId,
    std::int64_t basisSourceRevision, bool basisCurrent, std::optional<std::int64_t> allocatedMinor,
    std::optional<QString> allocationVersion)
    : sourceId_(std::move(sourceId)),
      sourceRevision_(sourceRevision),
      key_(std::move(key)),
      period_(std::move(period)),
      amountMinor_(amountMinor),
      basisSourceId_(std::move(basisSourceId)),
      basisSourceRevision_(basisSourceRevision),
      basisCurrent_(basisCurrent),
      allocatedMinor_(allocatedMinor),
      allocationVersion_(std::move(allocationVersion)) {
    mortgage_reporting_validation::validateVersion(sourceRevision_);
    mortgage_reporting_validation::validateVersion(basisSourceRevision_);
    mortgage_reporting_validation::validateMoney(amountMinor_, key_);
    mortgage_reporting_validation::validateMoney(allocatedMinor_, key_);
}

}  // namespace corvel::engine
