#pragma once

#include "corvel_domain/properties/property_cost_settings.h"
#include "corvel_domain/properties/property_listing_platform_record.h"
#include "corvel_domain/properties/property_records.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace corvel::workflows {

// A listing as the editor sees it: its own details with the use profile and cost settings in
// force today and its current booking platforms.
class PropertyContractRecord {
public:
    PropertyContractRecord(const domain::PropertyRecord& property,
                           std::optional<domain::PropertyUseProfileRecord> useProfile,
                           std::optional<domain::PropertyCostSettings> costSettings,
                           QList<domain::PropertyListingPlatformRecord> listingPlatforms)
        : property_(property),
          useProfile_(std::move(useProfile)),
          costSettings_(std::move(costSettings)),
          listingPlatforms_(std::move(listingPlatforms)) {}

    const domain::DomainId& id() const { return property_.id; }
    const QString& displayName() const { return property_.display_name; }
    const std::optional<QString>& nickname() const { return property_.nickname; }
    const std::optional<QString>& partialLocation() const { return property_.partial_location; }
    const QString& timeZoneId() const { return property_.time_zone_id; }
    const std::optional<domain::LocalDate>& activeFrom() const { return property_.active_from; }
    const std::optional<domain::LocalDate>& activeTo() const { return property_.active_to; }
    const std::optional<QString>& notes() const { return property_.notes; }
    int version() const { return property_.version; }
    int displayOrder() const { return property_.display_order; }
    const std::optional<domain::Instant>& archivedAt() const { return property_.archived_at; }
    const std::optional<domain::PropertyUseProfileRecord>& useProfile() const {
        return useProfile_;
    }
    const std::optional<domain::PropertyCostSettings>& costSettings() const {
        return costSettings_;
    }
    const QList<domain::PropertyListingPlatformRecord>& listingPlatforms() const {
        return listingPlatforms_;
    }

private:
    // Only the fields above are read; portfolio, currency, source key and times are not shown.
    domain::PropertyRecord property_;
    std::optional<domain::PropertyUseProfileRecord> useProfile_;
    std::optional<domain::PropertyCostSettings> costSettings_;
    QList<domain::PropertyListingPlatformRecord> listingPlatforms_;
};

}  // namespace corvel::workflows
