#pragma once

#include "corvel_domain/contracts/persistence/property_listing_platform_value_result.h"
#include "corvel_domain/properties/property_listing_platform_definition.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {

// Decides what a valid platform entry of a listing is: one of the built-in platforms under the
// catalog's own label, or a custom platform keyed "custom:<id>" under a normalised label.
class PropertyListingPlatformCatalog {
public:
    static const QList<PropertyListingPlatformDefinition>& builtIns();
    static std::optional<PropertyListingPlatformDefinition> builtInForKey(const QString& key);
    static bool isCanonicalCustomKey(const QString& key);

    static PropertyListingPlatformValueResult<PropertyListingPlatformDefinition> validate(
        const PropertyListingPlatformDefinition& definition);
    // The validated definitions in the given order, or the first rejection.
    static PropertyListingPlatformValueResult<QList<PropertyListingPlatformDefinition>>
    validateDistinct(const QList<PropertyListingPlatformDefinition>& definitions);

    // Trimmed, runs of spaces and tabs made one space, lower-cased.
    static QString labelComparisonKey(const QString& label);
};

}  // namespace corvel::domain
