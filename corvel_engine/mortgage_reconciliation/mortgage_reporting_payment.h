#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"

#include "corvel_domain/core/local_date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// One payment actually made, as a monthly statement shows it.
class MortgageReportingPayment {
public:
    // Throws std::invalid_argument: "mortgage_reporting_invalid_source_version" for a revision
    // below 1, then "mortgage_reporting_invalid_money" for an amount that is not money of the
    // key's currency (amount first, then the allocated part).
    MortgageReportingPayment(domain::DomainId sourceId, std::int64_t sourceRevision,
                             MortgageReportingKey key, domain::LocalDate paymentDate,
                             std::optional<std::int64_t> amountMinor,
                             std::optional<std::int64_t> allocatedMinor,
                             std::optional<QString> allocationVersion,
                             std::optional<domain::DomainId> paymentIdentity = std::nullopt);

    const domain::DomainId& sourceId() const { return sourceId_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    const MortgageReportingKey& key() const { return key_; }
    const domain::LocalDate& paymentDate() const { return paymentDate_; }
    const std::optional<std::int64_t>& amountMinor() const { return amountMinor_; }
    const std::optional<std::int64_t>& allocatedMinor() const { return allocatedMinor_; }
    const std::optional<QString>& allocationVersion() const { return allocationVersion_; }
    // Set when one payment can appear on several statements; otherwise the statement's id
    // identifies the payment.
    const std::optional<domain::DomainId>& paymentIdentity() const { return paymentIdentity_; }

private:
    domain::DomainId sourceId_;
    std::int64_t sourceRevision_;
    MortgageReportingKey key_;
    domain::LocalDate paymentDate_;
    std::optional<std::int64_t> amountMinor_;
    std::optional<std::int64_t> allocatedMinor_;
    std::optional<QString> allocationVersion_;
    std::optional<domain::DomainId> paymentIdentity_;
};

}  // namespace corvel::engine
