#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <utility>

namespace corvel::domain {

// Asks the scope repository to add one property to one property group.
class MembershipCommand {
public:
    MembershipCommand(DomainId portfolioId, DomainId propertyGroupId, DomainId propertyId,
                      DomainId membershipId, Instant changedAt)
        : portfolioId_(std::move(portfolioId)),
          propertyGroupId_(std::move(propertyGroupId)),
          propertyId_(std::move(propertyId)),
          membershipId_(std::move(membershipId)),
          changedAt_(changedAt) {}

    const DomainId& portfolioId() const { return portfolioId_; }
    const DomainId& propertyGroupId() const { return propertyGroupId_; }
    const DomainId& propertyId() const { return propertyId_; }
    // From the caller's own DomainIdGenerator.
    const DomainId& membershipId() const { return membershipId_; }
    const Instant& changedAt() const { return changedAt_; }

private:
    DomainId portfolioId_;
    DomainId propertyGroupId_;
    DomainId propertyId_;
    DomainId membershipId_;
    Instant changedAt_;
};

}  // namespace corvel::domain
