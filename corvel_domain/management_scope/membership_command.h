#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <utility>

namespace corvel::domain {

// Asks the scope repository to add one property to one property group; the repository gives
// the new membership its id.
class MembershipCommand {
public:
    MembershipCommand(DomainId portfolioId, DomainId propertyGroupId, DomainId propertyId,
                      DomainId correlationId, Instant changedAt)
        : portfolioId_(std::move(portfolioId)),
          propertyGroupId_(std::move(propertyGroupId)),
          propertyId_(std::move(propertyId)),
          correlationId_(std::move(correlationId)),
          changedAt_(changedAt) {}

    const DomainId& portfolioId() const { return portfolioId_; }
    const DomainId& propertyGroupId() const { return propertyGroupId_; }
    const DomainId& propertyId() const { return propertyId_; }
    // Recorded by the audit event of the change.
    const DomainId& correlationId() const { return correlationId_; }
    const Instant& changedAt() const { return changedAt_; }

private:
    DomainId portfolioId_;
    DomainId propertyGroupId_;
    DomainId propertyId_;
    DomainId correlationId_;
    Instant changedAt_;
};

}  // namespace corvel::domain
