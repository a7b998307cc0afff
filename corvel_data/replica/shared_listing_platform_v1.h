#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_listing_platform_definition.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {
struct PropertyListingPlatformRecord;
}

namespace corvel::data {

// The replica value of one booking platform of a listing (a row of property_listing_platforms):
// the listing, the platform key and display label, whether the platform is custom, the version
// and the created, updated and archived instants. It travels as one "configuration" change.
// Immutable.
class SharedListingPlatformV1 {
public:
    static constexpr char entityName[] = "property_listing_platforms";

    // The value map of a record: "codec_version" "1", "id", "portfolio_id", "property_id",
    // "platform_key", "display_label", "is_custom" (boolean), "version" (decimal text),
    // "created_at", "updated_at" and "archived_at" (canonical instant texts, the last null while
    // current), in that order.
    static sync::CanonicalMap contentOf(const domain::PropertyListingPlatformRecord& record);
    // The value of a value map; any breach is "invalid_listing_platform". The key and label must
    // be accepted by the platform catalogue for the kind, and the label must already be in its
    // normalised form.
    static std::expected<SharedListingPlatformV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content);
    // The value a "set" change of unit "configuration" carries, its key naming the value's id;
    // any breach is "invalid_listing_platform_change".
    static std::expected<SharedListingPlatformV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);

    const sync::CanonicalMap& content() const { return content_; }
    // {"id": id text}.
    sync::CanonicalMap key() const;
    // {"entity", "key", "unit": "configuration", "action": "set", "value": content, "blobs": []}.
    sync::CanonicalMap change() const;
    // contentDigest("listing_platform_identity") over the fields an association never changes:
    // id, portfolio, listing, platform key, kind and created instant.
    QString identityDigest() const;
    // contentDigest("listing_platform") over the content alone.
    QString digest() const;

    const domain::DomainId& id() const { return id_; }
    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const domain::DomainId& propertyId() const { return propertyId_; }
    const QString& platformKey() const { return definition_.key; }
    const QString& displayLabel() const { return definition_.label; }
    bool isCustom() const {
        return definition_.kind == domain::PropertyListingPlatformKind::custom;
    }
    const domain::PropertyListingPlatformDefinition& definition() const { return definition_; }
    std::int64_t version() const { return version_; }
    const domain::Instant& createdAt() const { return createdAt_; }
    const domain::Instant& updatedAt() const { return updatedAt_; }
    const std::optional<domain::Instant>& archivedAt() const { return archivedAt_; }
    // Current while not archived.
    bool isCurrent() const { return !archivedAt_.has_value(); }

    friend bool operator==(const SharedListingPlatformV1& a, const SharedListingPlatformV1& b) {
        return a.content_ == b.content_;
    }

private:
    SharedListingPlatformV1(domain::DomainId id, domain::DomainId portfolioId,
                            domain::DomainId propertyId,
                            domain::PropertyListingPlatformDefinition definition,
                            std::int64_t version, domain::Instant createdAt,
                            domain::Instant updatedAt, std::optional<domain::Instant> archivedAt,
                            sync::CanonicalMap content);

    domain::DomainId id_;
    domain::DomainId portfolioId_;
    domain::DomainId propertyId_;
    domain::PropertyListingPlatformDefinition definition_;
    std::int64_t version_;
    domain::Instant createdAt_;
    domain::Instant updatedAt_;
    std::optional<domain::Instant> archivedAt_;
    sync::CanonicalMap content_;
};

}  // namespace corvel::data
