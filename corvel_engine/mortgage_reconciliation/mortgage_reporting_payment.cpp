#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_payment.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_validation.h"

namespace corvel::engine {

MortgageReportingPayment::MortgageReportingPayment(
    domain::DomainId sourceId, std::int64_t sourceRevision, MortgageReportingKey key,
    domain::LocalDate paymentDate, std::optional<std::int64_t> amountMinor,
    std::optional<std::int64_t> allocatedMinor, std::optional<QString> allocationVersion,
    std::optional<domain::DomainId> paymentIdentity)
    : sourceId_(std::move(sourceId)),
      sourceRevision_(sourceRevision),
      key_(std::move(key)),
      paymentDate_(std::move(paymentDate)),
      amountMinor_(amountMinor),
      allocatedMinor_(allocatedMinor),
      allocationVersion_(std::move(allocationVersion)),
      paymentIdentity_(std::move(paymentIdentity)) {
    mortgage_reporting_validation::validateVersion(sourceRevision_);
    mortgage_reporting_validation::validateMoney(amountMinor_, key_);
    mortgage_reporting_validation::validateMoney(allocatedMinor_, key_);
}

}  // namespace corvel::engine
