#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_records.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace corvel::data {

// The replica value of one property use profile (a row of property_use_profiles): areas, the
// dedicated-rental flag, an optional rental-use percentage with its provenance, notes and source,
// valid over an effective period. Immutable.
class SharedPropertyUseProfileV1 {
public:
    static constexpr char entityName[] = "property_use_profiles";

    // The content map: "version" "1", "id", "portfolio_id", "property_id",
    // "total_area_milliunits", "rental_area_milliunits" (decimal texts), "area_unit",
    // "dedicated_rental" (boolean), "optional_percentage_basis_points" (decimal text or null),
    // "percentage_provenance" (or null), "notes" (or null), "source_kind", "effective_from",
    // "effective_to" (or null), "created_at" and "archived_at" (canonical instant texts, the last
    // or null), in that order.
    static sync::CanonicalMap contentOf(const domain::PropertyUseProfileRecord& record);
    // The value of a content map; any breach is "invalid_property_use_profile".
    static std::expected<SharedPropertyUseProfileV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content);

    QString entity() const { return QString::fromLatin1(entityName); }
    sync::CanonicalMap content() const { return contentOf(record_); }
    const domain::PropertyUseProfileRecord& record() const { return record_; }
    const domain::EffectiveDatePeriod& period() const { return record_.period; }
    const std::optional<domain::Instant>& archivedAt() const { return record_.archived_at; }

    friend bool operator==(const SharedPropertyUseProfileV1& a,
                           const SharedPropertyUseProfileV1& b) {
        return a.content() == b.content();
    }

private:
    explicit SharedPropertyUseProfileV1(domain::PropertyUseProfileRecord record)
        : record_(std::move(record)) {}

    domain::PropertyUseProfileRecord record_;
};

// The replica value of one weekend configuration (a row of weekend_configurations): the days of
// the week that count as weekend, with notes and source, valid over an effective period.
// Immutable.
class SharedWeekendV1 {
public:
    static constexpr char entityName[] = "weekend_configurations";

    // The content map: "version" "1", "id", "portfolio_id", "property_id", "weekend_days_mask"
    // (decimal text; day d sets bit d - 1), "notes" (or null), "source_kind", "effective_from",
    // "effective_to" (or null), "created_at" and "archived_at" (or null), in that order.
    static sync::CanonicalMap contentOf(const domain::WeekendConfigurationRecord& record);
    // The value of a content map; any breach is "invalid_weekend_configuration".
    static std::expected<SharedWeekendV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content);

    QString entity() const { return QString::fromLatin1(entityName); }
    sync::CanonicalMap content() const { return contentOf(record_); }
    const domain::WeekendConfigurationRecord& record() const { return record_; }
    const domain::EffectiveDatePeriod& period() const { return record_.period; }
    const std::optional<domain::Instant>& archivedAt() const { return record_.archived_at; }

    friend bool operator==(const SharedWeekendV1& a, const SharedWeekendV1& b) {
        return a.content() == b.content();
    }

private:
    explicit SharedWeekendV1(domain::WeekendConfigurationRecord record)
        : record_(std::move(record)) {}

    domain::WeekendConfigurationRecord record_;
};

// A property-use value of either kind, as the workspace family lists them. Its change is
// {"entity", "key": {"id"}, "unit": "configuration", "action": "set", "value": content,
// "blobs": []}. Immutable.
class SharedPropertyUseV1 {
public:
    SharedPropertyUseV1(SharedPropertyUseProfileV1 profile) : kind_(std::move(profile)) {}
    SharedPropertyUseV1(SharedWeekendV1 weekend) : kind_(std::move(weekend)) {}

    // The value a change carries, of the kind its entity names; any breach, the kind's decode
    // failures included, is "invalid_property_use_change".
    static std::expected<SharedPropertyUseV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);

    // nullptr when the value is of the other kind.
    const SharedPropertyUseProfileV1* profile() const {
        return std::get_if<SharedPropertyUseProfileV1>(&kind_);
    }
    const SharedWeekendV1* weekend() const { return std::get_if<SharedWeekendV1>(&kind_); }

    QString entity() const;
    sync::CanonicalMap content() const;
    sync::CanonicalMap change() const;
    // The entity, ":" and the id text: it orders and pairs values.
    QString entityKey() const;
    const domain::DomainId& id() const;
    const domain::DomainId& portfolioId() const;
    const domain::DomainId& propertyId() const;
    const domain::EffectiveDatePeriod& period() const;
    const std::optional<domain::Instant>& archivedAt() const;
    // contentDigest("property_use_identity", {"entity", "value": content without "effective_to"
    // and "archived_at"}): what a stored value may never change.
    QString identityDigest() const;
    // contentDigest("property_use", {"entity", "value": content}).
    QString digest() const;

    friend bool operator==(const SharedPropertyUseV1&, const SharedPropertyUseV1&) = default;

private:
    std::variant<SharedPropertyUseProfileV1, SharedWeekendV1> kind_;
};

}  // namespace corvel::data
