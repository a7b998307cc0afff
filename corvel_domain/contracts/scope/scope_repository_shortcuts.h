#pragma once

#include "corvel_domain/contracts/persistence/property_listing_platform_result.h"
#include "corvel_domain/contracts/persistence/scope_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/properties/property_listing_platform_record.h"
#include "corvel_domain/properties/property_records.h"

#include <QList>

namespace corvel::domain {

// Two thin reads of the scope repository that feature code needs on its own.
class ScopeRepositoryShortcuts {
public:
    virtual ~ScopeRepositoryShortcuts() = default;

    // The listing platforms of a property; archived ones only when asked for.
    PropertyListingPlatformResult<QList<PropertyListingPlatformRecord>> platformsForProperty(
        const DomainId& portfolioId, const DomainId& propertyId, bool includeArchived = false) {
        return readPlatformsForProperty(portfolioId, propertyId, includeArchived);
    }

    // One group of the portfolio, or notFound "group_not_found".
    virtual ScopeResult<PropertyGroupRecord> groupById(const DomainId& portfolioId,
                                                       const DomainId& groupId) = 0;

protected:
    // Kept apart from the public call so that its default stays in one place.
    virtual PropertyListingPlatformResult<QList<PropertyListingPlatformRecord>>
    readPlatformsForProperty(const DomainId& portfolioId, const DomainId& propertyId,
                             bool includeArchived) = 0;
};

}  // namespace corvel::domain
