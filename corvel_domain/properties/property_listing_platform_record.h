#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_listing_platform_definition.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {

// A listing's booking platform as stored; archived once removed from the listing.
struct PropertyListingPlatformRecord {
    const DomainId id;
    const DomainId portfolio_id;
    const DomainId property_id;
    const QString platform_key;
    const QString display_label;
    const PropertyListingPlatformKind kind;
    const int version;
    const Instant created_at;
    const Instant updated_at;
    const std::optional<Instant> archived_at;
};

// What the caller last read of one platform record, for the optimistic check of a replacement.
struct PropertyListingPlatformExpectation {
    const DomainId id;
    const QString platformKey;
    const int version;
};

// One platform the listing shall have after a replacement; the proposed id is used when new.
struct DesiredPropertyListingPlatform {
    const DomainId proposedId;
    const QString key;
    const QString label;
    const PropertyListingPlatformKind kind;

    static DesiredPropertyListingPlatform fromDefinition(
        const PropertyListingPlatformDefinition& definition, DomainId proposedId) {
        return {std::move(proposedId), definition.key, definition.label, definition.kind};
    }
    PropertyListingPlatformDefinition definition() const { return {key, label, kind}; }
};

struct ReplacePropertyListingPlatformsCommand {
    const DomainId portfolioId;
    const DomainId propertyId;
    const int expectedPropertyVersion;
    const QList<PropertyListingPlatformExpectation> expectations;
    const QList<DesiredPropertyListingPlatform> desired;
    const DomainId correlationId;
    const Instant time;
};

// The repository's answer: the property version after the call, whether the set changed and
// the listing's platform records as they now are.
struct PropertyListingPlatformReplacement {
    const int propertyVersion;
    const bool changed;
    const QList<PropertyListingPlatformRecord> platforms;
};

}  // namespace corvel::domain
