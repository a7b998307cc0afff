#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/properties/property_cost_settings.h"
#include "corvel_domain/properties/property_listing_platform_definition.h"
#include "corvel_workflows/properties/property_rental_space_selection.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::workflows {

// One save of the rental-listing editor: the listing, its rental space, its cost settings and
// the complete wanted set of its booking platforms.
struct SavePropertyCommand {
    domain::DomainId portfolioId;
    std::optional<domain::DomainId> propertyId;  // absent for a new listing
    QString displayName;
    std::optional<QString> nickname;
    std::optional<QString> partialLocation;
    QString timeZoneId;
    std::optional<domain::LocalDate> activeFrom;
    std::optional<domain::LocalDate> activeTo;
    std::optional<QString> notes;
    int displayOrder = 0;
    std::optional<int> expectedVersion;  // present exactly when propertyId is
    domain::DomainId correlationId;
    domain::Instant occurredAt;
    PropertyRentalSpaceSelection rentalSpace;
    std::optional<domain::LocalDate> rentalSpaceEffectiveFrom;  // ignored for a new listing
    domain::PropertyCostSettings costSettings;
    // Ignored while the listing has no cost settings history.
    std::optional<domain::LocalDate> costSettingsEffectiveFrom;
    QList<domain::PropertyListingPlatformDefinition> listingPlatforms;
};

}  // namespace corvel::workflows
