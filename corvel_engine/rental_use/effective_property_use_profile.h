#pragma once

#include "corvel_engine/rental_use/area_use_profile.h"
#include "corvel_engine/time/inclusive_date_range.h"
#include "corvel_engine/time/rental_use_failure.h"

namespace corvel::engine {

struct EffectivePropertyUseProfileFields {
    AreaUseProfile areaUse;
    std::int64_t authorityRevision;
    InclusiveDateRange effectiveRange;
    bool entireDwellingDedicatedRental;
    QString profileId;
    QString propertyId;
    QString sourceRecordId;
};

// One dated use profile of a listing: its areas over a range of days.
class EffectivePropertyUseProfile {
public:
    // Operation "effective_property_use_profile_create": `malformedStableId` (no safe
    // ids) unless the profile, property and source record ids are stable ids; then
    // `invalidProfile` (safe ids [profile id]) for a revision below 1, areas in two
    // display units, or areas out of 0 <= rental <= total, 0 < total.
    static RentalUseResult<EffectivePropertyUseProfile> create(
        EffectivePropertyUseProfileFields fields);

    const QString& profileId() const { return f_.profileId; }
    const QString& propertyId() const { return f_.propertyId; }
    const AreaUseProfile& areaUse() const { return f_.areaUse; }
    bool entireDwellingDedicatedRental() const { return f_.entireDwellingDedicatedRental; }
    const InclusiveDateRange& effectiveRange() const { return f_.effectiveRange; }
    const QString& sourceRecordId() const { return f_.sourceRecordId; }
    std::int64_t authorityRevision() const { return f_.authorityRevision; }

    // {"profile_id", "property_id", "area_use", "canonical_area_unit",
    //  "display_area_unit", "entire_dwelling_dedicated_rental", "effective_range",
    //  "source_record_id", "authority_revision"}
    base::JsonObject toJson() const;

private:
    explicit EffectivePropertyUseProfile(EffectivePropertyUseProfileFields fields)
        : f_(std::move(fields)) {}
    EffectivePropertyUseProfileFields f_;
};

}  // namespace corvel::engine
