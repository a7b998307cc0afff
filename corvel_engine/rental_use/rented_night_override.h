#pragma once

#include "corvel_engine/rental_use/unique_rented_night_derivation.h"
#include "corvel_engine/rental_use/utc_audit_instant.h"

namespace corvel::engine {

struct RentedNightOverrideFields {
    UtcAuditInstant authorTimestamp;
    UniqueRentedNightDerivation derivation;
    QString overrideId;
    std::int64_t overrideNightCount;
    QString reason;
};

// A night count the user entered over a derivation, with a reason. The derivation
// is kept beside it, so the derived value is never lost.
class RentedNightOverride {
public:
    // Operation "rented_night_override_create". The reason is trimmed first. Then:
    // `malformedStableId` (no safe ids) unless the override id is a stable id;
    // `invalidOverride` unless the trimmed reason has 1..500 characters;
    // `overrideOutOfRange` unless 0 <= count <= the period's day count (never clamped);
    // both with the override id as safe id.
    static RentalUseResult<RentedNightOverride> create(RentedNightOverrideFields fields);

    const QString& overrideId() const { return d_->overrideId; }
    const UniqueRentedNightDerivation& derivation() const { return d_->derivation; }
    std::int64_t overrideNightCount() const { return d_->overrideNightCount; }
    const QString& reason() const { return d_->reason; }
    // The application has one local user.
    QString authorId() const { return QStringLiteral("local-user"); }
    const UtcAuditInstant& authorTimestamp() const { return d_->authorTimestamp; }
    // The count over the period's day count, reduced.
    const ExactRatio& exactRatio() const { return d_->exactRatio; }
    // SHA-256 hex over everything the override rests on.
    const QString& provenanceFingerprint() const { return d_->provenanceFingerprint; }

    // The count minus the derived count; none when the stay coverage was incomplete.
    std::optional<std::int64_t> differenceFromDerived() const;

    // The "rented-night-override-v1" document.
    base::JsonObject toJson() const;
    // "RentedNightOverride(overrideId: <id>, propertyId: <id>)"
    QString toString() const;

private:
    struct Data {
        QString overrideId;
        UniqueRentedNightDerivation derivation;
        std::int64_t overrideNightCount;
        QString reason;
        UtcAuditInstant authorTimestamp;
        ExactRatio exactRatio;
        QString provenanceFingerprint;
    };
    explicit RentedNightOverride(std::shared_ptr<const Data> data) : d_(std::move(data)) {}
    std::shared_ptr<const Data> d_;
};

}  // namespace corvel::engine
