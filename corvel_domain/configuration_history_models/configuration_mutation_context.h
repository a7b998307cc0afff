#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <utility>

namespace corvel::domain {

// The common head of history and configuration commands: whose data, which audit correlation
// (a fresh id from the caller's generator) and when.
class ConfigurationMutationContext {
public:
    ConfigurationMutationContext(DomainId portfolioId, DomainId auditCorrelationId,
                                 Instant occurredAt)
        : portfolioId_(std::move(portfolioId)),
          auditCorrelationId_(std::move(auditCorrelationId)),
          occurredAt_(occurredAt) {}

    const DomainId& portfolioId() const { return portfolioId_; }
    const DomainId& auditCorrelationId() const { return auditCorrelationId_; }
    const Instant& occurredAt() const { return occurredAt_; }

    friend bool operator==(const ConfigurationMutationContext&,
                           const ConfigurationMutationContext&) = default;

private:
    DomainId portfolioId_;
    DomainId auditCorrelationId_;
    Instant occurredAt_;
};

}  // namespace corvel::domain
