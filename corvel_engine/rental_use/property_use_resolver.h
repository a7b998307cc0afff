#pragma once

#include "corvel_engine/rental_use/property_use_resolution.h"

namespace corvel::engine {

// Decides whether one use profile covers a whole service period.
class PropertyUseResolver {
public:
    PropertyUseResolver() = delete;

    // Operation "property_use_resolve": `propertyMismatch` for a profile of another
    // listing, `duplicateProfile` for a profile id given twice (the profile's id as safe
    // id), checked in profile order (start, end, id). Gaps, overlaps and a change of
    // profile inside the period give a resolution that needs review, not a refusal.
    static RentalUseResult<PropertyUseResolution> resolve(
        const QList<EffectivePropertyUseProfile>& profiles,
        const PropertyUseResolutionRequest& request);
};

}  // namespace corvel::engine
