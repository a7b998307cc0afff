#pragma once

#include "corvel_engine/time/normalized_night_eligibility.h"
#include "corvel_engine/time/rental_use_failure.h"
#include "corvel_engine/time/stay_night_range.h"

namespace corvel::engine {

// One stay as the rental-use calculations take it.
class NormalizedStayNightInput {
public:
    // Operation "normalized_stay_night_input_create": "malformed_stable_id" (no
    // safe ids) for an id that is not a stable finance id, then
    // "invalid_stay_input" (safe ids [stay id]) for a revision below 1.
    static RentalUseResult<NormalizedStayNightInput> create(const QString& stayId,
                                                            const QString& propertyId,
                                                            NormalizedNightEligibility eligibility,
                                                            const StayNightRange& nightRange,
                                                            const QString& sourceRecordId,
                                                            std::int64_t authorityRevision);

    const QString& stayId() const { return stayId_; }
    const QString& propertyId() const { return propertyId_; }
    NormalizedNightEligibility normalizedNightEligibility() const { return eligibility_; }
    const StayNightRange& nightRange() const { return nightRange_; }
    const QString& sourceRecordId() const { return sourceRecordId_; }
    std::int64_t authorityRevision() const { return authorityRevision_; }

    // {"stay_id", "property_id", "normalized_night_eligibility", "night_range",
    //  "source_record_id", "authority_revision"}
    base::JsonObject toJson() const;

    friend bool operator==(const NormalizedStayNightInput&,
                           const NormalizedStayNightInput&) = default;

private:
    NormalizedStayNightInput(QString stayId, QString propertyId,
                             NormalizedNightEligibility eligibility, StayNightRange nightRange,
                             QString sourceRecordId, std::int64_t authorityRevision)
        : stayId_(std::move(stayId)),
          propertyId_(std::move(propertyId)),
          eligibility_(eligibility),
          nightRange_(std::move(nightRange)),
          sourceRecordId_(std::move(sourceRecordId)),
          authorityRevision_(authorityRevision) {}

    QString stayId_;
    QString propertyId_;
    NormalizedNightEligibility eligibility_;
    StayNightRange nightRange_;
    QString sourceRecordId_;
    std::int64_t authorityRevision_;
};

}  // namespace corvel::engine
