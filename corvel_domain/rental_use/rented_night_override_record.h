#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Whether a stored override version replaces the derived night count or ends the override.
enum class RentedNightOverrideState { active, ended };

inline base::EnumTextTable enumTextTable(RentedNightOverrideState) {
    static constexpr base::EnumTextEntry texts[]{
        {RentedNightOverrideState::active, "active"},
        {RentedNightOverrideState::ended, "ended"},
    };
    return {"RentedNightOverrideState", texts};
}

// A stored rental-use result is a draft while previewed and committed once saved.
enum class RentalUseResultLifecycle { draft, committed };

inline base::EnumTextTable enumTextTable(RentalUseResultLifecycle) {
    static constexpr base::EnumTextEntry texts[]{
        {RentalUseResultLifecycle::draft, "draft"},
        {RentalUseResultLifecycle::committed, "committed"},
    };
    return {"RentalUseResultLifecycle", texts};
}

// A committed result goes stale once the cost split it rests on changes.
enum class RentalUseReviewState { current, stale };

inline base::EnumTextTable enumTextTable(RentalUseReviewState) {
    static constexpr base::EnumTextEntry texts[]{
        {RentalUseReviewState::current, "current"},
        {RentalUseReviewState::stale, "stale"},
    };
    return {"RentalUseReviewState", texts};
}

// One stored version of a listing's own rented-night count for one service period. Versions
// are immutable and numbered 1, 2, ... per listing and period; an ended version carries no
// count.
struct RentedNightOverrideRecord {
    DomainId id;
    DomainId portfolioId;
    DomainId propertyId;
    LocalDate serviceStartDate;
    LocalDate serviceEndDate;
    std::int64_t overrideVersion = 1;
    std::optional<DomainId> predecessorId;
    RentedNightOverrideState state = RentedNightOverrideState::active;
    std::optional<std::int64_t> overrideNightCount;
    QString reason;
    std::optional<QString> professionalNote;
    std::optional<std::int64_t> derivedNightCount;
    std::int64_t denominatorNightCount = 1;
    QString calculationVersion;
    QString derivationFingerprint;
    QString requestFingerprint;
    DomainId correlationId;
    Instant confirmedAt;

    bool operator==(const RentedNightOverrideRecord&) const = default;
};

}  // namespace corvel::domain
