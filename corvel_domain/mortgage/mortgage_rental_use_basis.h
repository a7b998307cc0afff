#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_enums.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// The reviewed rental-use outcome of one cost component, kept so reports reuse it.
struct MortgageRentalUseBasis {
    QString componentKey;
    LocalDate serviceStart;
    LocalDate serviceEnd;
    MortgageRentalUseMethod method;
    QString ratioNumerator;
    QString ratioDenominator;
    std::int64_t sourceAmountMinor;
    std::int64_t allocatedMinor;
    QString currencyCode;
    QString dependencyFingerprint;
    QString provenance;
    Instant reviewedAt;
    std::optional<DomainId> profileId;

    base::JsonObject toJson() const;
    static record_json::Read<MortgageRentalUseBasis> fromJson(const base::JsonObject& json);
};

}  // namespace corvel::domain
